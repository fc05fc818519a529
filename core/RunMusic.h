#pragma once
// The music as the run sees it: muffled while the run is frozen, clear again when it goes on.
// The music driver (presentation/AudioDriver) is one; GameFlow holds it by this base, so the
// run needs nothing of the display folder.
#include "platform/Component.h"

namespace dl {

class RunMusic : public Component {
public:
    // true: the muffled snapshot over 0.2 s; false: the clear one over 0.5 s.
    virtual void MusicLowPass(bool active) = 0;
};

} // namespace dl
