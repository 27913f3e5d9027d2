// The lines of a program's error output that say how its frames reach the
// screen ("present: ...").
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> PresentLines(const std::string &errors)
{
    std::vector<std::string> lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("present:", 0) == 0)
            lines.push_back(line);
    return lines;
}
