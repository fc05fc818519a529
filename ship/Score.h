#pragma once
// The run's combo: it grows by one per obstacle passed and shrinks on hits. The state is
// process-wide (Score::Globals); the component only clears it when the scene starts.
#include "core/ShipGlobals.h"
#include "platform/Component.h"

namespace dl {

class Score : public Component {
public:
    using Globals = ScoreGlobals;

protected:
    void Start() override;
};

} // namespace dl
