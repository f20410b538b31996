// Export run: writes every queued file to the chosen format (minimal body for now).
export type RunExportContext = Record<string, unknown>;

export async function runExport(_ctx: RunExportContext): Promise<void> {}
