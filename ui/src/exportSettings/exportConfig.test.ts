import { describe, expect, it } from 'vitest';
import { allColumnsSelected, defaultExportOptions, listedColumns, optionLabel, progressFromPercentage, selectedColumnIndices, toggleColumn } from './exportConfig';
import { EXPORT_FORMATS, formatBadge } from './exportFormats';

describe('export settings', () => {
  it('lists the options in order with their labels and defaults', () => {
    const options = defaultExportOptions();
    expect(Object.entries(options).map(([k, v]) => `${optionLabel(k)}=${v}`)).toEqual([
      'Skip Duplicates=false', 'Skip Empty Rows=true', 'Skip Empty Columns=false',
      'Include Header=true', 'Freeze Header=false', 'Auto Size Columns=true',
    ]);
  });

  it('offers sixteen formats; Markdown and vCard cards use their own pictures', () => {
    expect(EXPORT_FORMATS.map(formatBadge).join(' ')).toBe('PDF XLSX XLS CSV XML DBF MD RTF FEATHER PARQUET TXT HTML JSON ODS SQL VCF');
    expect(EXPORT_FORMATS.find((f) => f.id === 'md')?.icon).toBe('readme.svg');
    expect(EXPORT_FORMATS.find((f) => f.id === 'vcard')?.icon).toBe('vcf.svg');
  });

  it('lists the placeholder columns without a shown file, all selected', () => {
    const listed = listedColumns([]);
    expect(listed).toHaveLength(8);
    expect(selectedColumnIndices(listed, listed)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(selectedColumnIndices(listed, [])).toEqual([]);
  });

  it('ticks and unticks columns of the same value together', () => {
    const listed = ['a', 'b', 'a', 3];
    let selected = toggleColumn(listed, 'a', false);
    expect(selectedColumnIndices(listed, selected)).toEqual([1, 3]);
    expect(allColumnsSelected(listed, selected)).toBe(false);
    selected = toggleColumn(selected, 'a', true);
    expect(selectedColumnIndices(listed, selected)).toEqual([0, 1, 2, 3]);
    expect(allColumnsSelected(listed, selected)).toBe(true);
  });

  it.each([[0, 0], [49.5, 50], [49.4, 49], [100, 100], [250, 100], [Number.NaN, 0]])('progress %d -> %d', (pct, shown) => {
    expect(progressFromPercentage(pct)).toBe(shown);
  });
});
