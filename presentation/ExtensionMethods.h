#pragma once
// Small maths helpers shared by the interface code.
namespace dl {

class ExtensionMethods {
public:
    // Maps `value` linearly from [inputFrom, inputTo] to [outputFrom, outputTo], in single
    // precision and without clamping: values outside the input range land outside the output
    // range. Equal input bounds divide by zero (an infinite or NaN result).
    [[nodiscard]] static float Remap(float value, float inputFrom, float inputTo, float outputFrom,
                                     float outputTo);
};

} // namespace dl
