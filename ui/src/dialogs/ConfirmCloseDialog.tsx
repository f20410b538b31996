// Asked before the window closes; what "Yes" does belongs to App.
import Modal from './Modal';
import { dialogTexts } from './texts';

export interface ConfirmCloseDialogProps {
  isOpen: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

export default function ConfirmCloseDialog({ isOpen, onCancel, onConfirm }: ConfirmCloseDialogProps) {
  return (
    <Modal isOpen={isOpen} label={dialogTexts.confirmCloseTitle} cardClassName="w-full max-w-sm">
      <div className="px-5 pb-4 pt-5">
        <h2 className="text-base font-bold">{dialogTexts.confirmCloseTitle}</h2>
        <p className="mt-2 text-sm text-gray-600 dark:text-gray-300">{dialogTexts.confirmCloseQuestion}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-md bg-gray-200 px-4 py-1.5 text-sm font-medium text-gray-800 hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-100 dark:hover:bg-gray-600"
          >
            {dialogTexts.no}
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className="rounded-md bg-red-600 px-4 py-1.5 text-sm font-medium text-white hover:bg-red-700"
          >
            {dialogTexts.yes}
          </button>
        </div>
      </div>
    </Modal>
  );
}
