// Placeholder until the application shell lands.
export default function App() {
  return <div className="h-screen w-screen rounded-xl bg-white text-gray-800 dark:bg-gray-900 dark:text-gray-100 p-6">Quorvix Vantorel</div>;
}
