/*
 * Turns the value into a fraction of the input range, then applies it to the output range.
 */
#include "presentation/ExtensionMethods.h"

namespace dl {

float ExtensionMethods::Remap(float value, float inputFrom, float inputTo, float outputFrom,
                              float outputTo) {
    // 5 from [0, 10] to [100, 200]: 0.5 * 100 + 100 = 150.
    return (value - inputFrom) / (inputTo - inputFrom) * (outputTo - outputFrom) + outputFrom;
}

} // namespace dl
