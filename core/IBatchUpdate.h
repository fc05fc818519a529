#pragma once

namespace dl {

// A member of the batch scheduler: UpdateManager calls BatchUpdate once per pass it belongs to.
class IBatchUpdate {
public:
    virtual void BatchUpdate() = 0;

protected:
    ~IBatchUpdate() = default;
};

} // namespace dl
