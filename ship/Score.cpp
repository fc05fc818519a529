#include "ship/Score.h"

namespace dl {

void Score::Start() {
    Globals::combo = 0;
}

} // namespace dl
