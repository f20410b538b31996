// The text colour of a session-log action: the first matching rule decides.
const RULES: { words: string[]; colorClass: string }[] = [
  { words: ['error', 'fail'], colorClass: 'text-red-400' },
  { words: ['warn'], colorClass: 'text-yellow-400' },
  { words: ['success', 'complete', 'start'], colorClass: 'text-green-400' },
  { words: ['edit', 'format'], colorClass: 'text-blue-400' },
];

export const DEFAULT_ACTION_COLOR = 'text-gray-300';

export function actionColorClass(action: string): string {
  const lower = action.toLowerCase();
  for (const rule of RULES) if (rule.words.some((w) => lower.includes(w))) return rule.colorClass;
  return DEFAULT_ACTION_COLOR;
}
