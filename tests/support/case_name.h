#pragma once
// Names a parameterised test after its case's `name` field, so that a
// failure reads "Cases/PlayModeTest.Table/repeat_one_keeps_shuffle".
// GoogleTest allows letters, digits and underscores: spaces become
// underscores.
#include <algorithm>
#include <string>

namespace trellin::test {

struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        std::ranges::replace(name, ' ', '_');
        return name;
    }
};

}  // namespace trellin::test
