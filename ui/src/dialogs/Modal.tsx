// Backdrop and card shared by every dialog: nothing while closed; while open a
// dimmed layer over the whole window with the card centred on it, holding the focus.
import type { ReactNode } from 'react';
import { X } from 'lucide-react';
import FocusTrap from './FocusTrap';

export interface ModalProps {
  isOpen: boolean;
  label: string;
  /** Width and height classes of the card. */
  cardClassName: string;
  children: ReactNode;
}

export default function Modal({ isOpen, label, cardClassName, children }: ModalProps) {
  if (!isOpen) return null;
  return (
    <FocusTrap className="fixed inset-0 z-50 flex items-center justify-center bg-gray-800/50 p-4 outline-none" role="dialog" aria-modal="true" aria-label={label}>
      <div
        className={`flex flex-col overflow-hidden rounded-xl border border-gray-200 bg-white text-gray-800 shadow-2xl dark:border-gray-700 dark:bg-gray-900 dark:text-gray-100 ${cardClassName}`}
      >
        {children}
      </div>
    </FocusTrap>
  );
}

/** A dialog's header: bold upper-case title, optional small line under it, close button. */
export function DialogHeader({ title, subtitle, onClose, icon, titleClassName = '' }: {
  title: string;
  subtitle?: string;
  onClose: () => void;
  icon?: ReactNode;
  titleClassName?: string;
}) {
  return (
    <div className="flex items-start justify-between border-b border-gray-200 px-5 py-3 dark:border-gray-700">
      <div>
        <h2 className={`flex items-center gap-2 text-sm font-bold uppercase tracking-wide ${titleClassName}`}>
          {icon}
          {title}
        </h2>
        {subtitle !== undefined && (
          <p className="mt-0.5 text-[11px] uppercase tracking-wide text-gray-500 dark:text-gray-400">{subtitle}</p>
        )}
      </div>
      <CloseButton onClose={onClose} />
    </div>
  );
}

export function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button
      type="button"
      aria-label="Close"
      onClick={onClose}
      className="rounded p-1 text-gray-500 hover:bg-gray-100 hover:text-gray-800 dark:text-gray-400 dark:hover:bg-gray-800 dark:hover:text-gray-100"
    >
      <X size={20} />
    </button>
  );
}
