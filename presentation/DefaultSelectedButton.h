#pragma once
// Marks the control that keyboard and gamepad navigation starts from when nothing active is
// selected (UIDriver::SelectDefaultButton looks for the first active one).
#include "platform/Component.h"

namespace dl {

class DefaultSelectedButton : public Component {};

} // namespace dl
