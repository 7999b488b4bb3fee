#pragma once

// An individual as comparison-based constraint handling judges it: its objective (maximised) and
// its total violation, 0 when every constraint holds.
struct eoConstrainedScore {
    double objective = 0.0;
    double violation = 0.0;
    bool feasible() const { return violation <= 0.0; }
};
