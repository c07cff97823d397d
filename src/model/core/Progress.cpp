/*
 * Holds the one shared progress object, created on first use.
 */
#include "model/core/Progress.h"

TModelProgress& ModelProgress() {
  static TModelProgress p;
  return p;
}
