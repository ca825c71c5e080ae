#pragma once

#include <algorithm>
#include <vector>

namespace vetrel::bench {

// The middle of the runs, so that one slow run (a page fault storm, another
// process) does not move the figure; 0 when nothing was measured.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace vetrel::bench
