/*
 * Frees the heap error that a failed Status still owns.
 */
#include "syntax/error.h"

namespace boxspring {

void Status::drop() { delete error_; }

}  // namespace boxspring
