#pragma once
// Something that re-applies the current graphics quality to itself when the quality changes.
namespace dl {

class IGraphicsUpdate {
public:
    virtual ~IGraphicsUpdate() = default;
    virtual void GraphicsUpdate() = 0;
};

} // namespace dl
