// Product and maker. Web links open in a new target, which the shell hands to the default browser.
import Modal, { DialogHeader } from './Modal';
import { MAKER, dialogTexts } from './texts';
import { PRODUCT_NAME } from '../shell/texts';

export interface AboutDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

function Caption({ children }: { children: string }) {
  return <div className="text-[10px] font-semibold uppercase tracking-wider text-gray-500 dark:text-gray-400">{children}</div>;
}

const linkClass = 'text-sm text-blue-600 hover:underline dark:text-blue-400';

export default function AboutDialog({ isOpen, onClose }: AboutDialogProps) {
  return (
    <Modal isOpen={isOpen} label={dialogTexts.aboutTitle} cardClassName="w-full max-w-md">
      <DialogHeader title={dialogTexts.aboutTitle} subtitle={dialogTexts.aboutSubtitle} onClose={onClose} />
      <div className="px-5 py-4">
        <div className="flex items-center gap-3">
          <img src="/logo.png" alt="" width={36} height={36} className="h-9 w-9 object-contain" />
          <div>
            <div className="text-2xl font-bold text-blue-900 dark:text-blue-300">
              {MAKER.name}
              <sup className="ml-0.5 text-xs">®</sup>
            </div>
            <div className="text-xs font-bold italic text-gray-500 dark:text-gray-400">{MAKER.slogan}</div>
          </div>
        </div>
        <div className="mt-5 grid grid-cols-2 gap-x-6 gap-y-4">
          <div>
            <Caption>{dialogTexts.aboutProduct}</Caption>
            <div className="text-sm font-medium">{PRODUCT_NAME}</div>
            <div className="text-xs italic text-blue-600 dark:text-blue-400">{dialogTexts.aboutVersion}</div>
          </div>
          <div>
            <Caption>{dialogTexts.aboutSupport}</Caption>
            <a className={linkClass} href={`mailto:${MAKER.supportEmail}`}>{MAKER.supportEmail}</a>
          </div>
          <div>
            <Caption>{dialogTexts.aboutBlog}</Caption>
            <a className={linkClass} href={MAKER.blogUrl} target="_blank" rel="noreferrer">{MAKER.blogUrl}</a>
          </div>
          <div>
            <Caption>{dialogTexts.aboutWebsite}</Caption>
            <a className={linkClass} href={MAKER.websiteUrl} target="_blank" rel="noreferrer">{MAKER.websiteUrl}</a>
          </div>
        </div>
      </div>
      <div className="flex items-center justify-between border-t border-gray-200 px-5 py-3 dark:border-gray-700">
        <a className="text-[10px] uppercase tracking-wider text-gray-500 hover:underline dark:text-gray-400" href={MAKER.websiteUrl} target="_blank" rel="noreferrer">
          {MAKER.websiteLabel}
        </a>
        <button
          type="button"
          onClick={onClose}
          className="rounded-md bg-blue-600 px-5 py-1.5 text-sm font-medium text-white hover:bg-blue-700"
        >
          {dialogTexts.ok}
        </button>
      </div>
    </Modal>
  );
}
