// Output file paths of an export run: <folder>/<name without last extension>_export[_k].<ext>.

/** Drops a final point followed by one or more characters that are neither "." nor "/". */
export function stripLastExtension(name: string): string {
  return name.replace(/\.[^./]+$/, '');
}

/** The file extension written for a format identifier ("vcard" files end in ".vcf"). */
export function outputExtension(format: string): string {
  return format === 'vcard' ? 'vcf' : format;
}

/**
 * Target path of the queue entry at `position` (from 1) in a queue of `queueLength` entries.
 * The number suffix is added only when the queue holds more than one entry. The separator
 * is always "/" (not doubled when the folder already ends in one).
 */
export function targetPath(folder: string, name: string, position: number, queueLength: number, format: string): string {
  const suffix = queueLength > 1 ? `_${position}` : '';
  const base = folder.endsWith('/') ? folder : folder + '/';
  return `${base}${stripLastExtension(name)}_export${suffix}.${outputExtension(format)}`;
}
