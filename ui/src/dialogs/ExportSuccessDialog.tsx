// Shown at the end of an export run: the run's message (one line per note) and the destination folder.
import { Check } from 'lucide-react';
import Modal, { DialogHeader } from './Modal';
import { dialogTexts } from './texts';

export interface ExportSuccessDialogProps {
  isOpen: boolean;
  onClose: () => void;
  message: string;
  filePath: string;
}

export default function ExportSuccessDialog({ isOpen, onClose, message, filePath }: ExportSuccessDialogProps) {
  return (
    <Modal isOpen={isOpen} label={dialogTexts.exportSuccessTitle} cardClassName="w-full max-w-md">
      <DialogHeader
        title={dialogTexts.exportSuccessTitle}
        titleClassName="text-green-600 dark:text-green-400"
        icon={<Check size={18} />}
        onClose={onClose}
      />
      <div className="px-5 py-4">
        <p className="whitespace-pre-line text-sm font-semibold">{message}</p>
        <p className="mt-2 break-all rounded-md bg-gray-100 px-3 py-2 font-mono text-xs text-gray-700 dark:bg-gray-800 dark:text-gray-300">
          {filePath}
        </p>
      </div>
      <div className="flex justify-end border-t border-gray-200 px-5 py-3 dark:border-gray-700">
        <button
          type="button"
          data-autofocus
          onClick={onClose}
          className="rounded-md bg-green-600 px-5 py-1.5 text-sm font-medium text-white hover:bg-green-700"
        >
          {dialogTexts.ok}
        </button>
      </div>
    </Modal>
  );
}
