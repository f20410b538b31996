// Texts of the dialogs.
export const MAKER = {
  name: 'Quorvix',
  slogan: 'Tools that make your data move.',
  supportEmail: 'support@quorvix.example',
  blogUrl: 'https://quorvix.example/blog',
  websiteUrl: 'https://quorvix.example',
  websiteLabel: 'quorvix.example',
};

export const dialogTexts = {
  confirmCloseTitle: 'Confirm Close',
  confirmCloseQuestion: 'Are you sure you want to close?',
  no: 'No',
  yes: 'Yes',
  ok: 'OK',
  exportSuccessTitle: 'Export Successful',
  logsTitle: 'Session Activity Logs',
  logsSubtitle: (n: number) => `Tracking ${n} actions in your current session`,
  logsEmpty: '> No activity recorded yet...',
  logsTotal: (n: number) => `Total Logs: ${n}`,
  logsExport: 'Export Logs to File',
  aboutTitle: 'About Quorvix',
  aboutSubtitle: 'Company & Product Information',
  aboutProduct: 'Product',
  aboutVersion: 'V1.0.0.0',
  aboutSupport: 'Support',
  aboutBlog: 'Blog',
  aboutWebsite: 'Website',
  helpTitle: 'Help & Instructions',
  helpSubtitle: 'Quorvix Vantorel Guide',
};
