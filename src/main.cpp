/*
 * Runs the application and returns 0 once qv::run returns.
 */
#include "app/run.h"

int main() {
  qv::run();
  return 0;
}
