#pragma once
// Shows "v" and the build's version on the text label of its own object.
#include "platform/Component.h"

namespace dl {

class VersionTextSetter : public Component {
protected:
    void Start() override;
};

} // namespace dl
