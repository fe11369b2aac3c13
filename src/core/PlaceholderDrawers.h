#pragma once
// Stand-ins for the display modes that are not built yet: each is the Standard mode under its
// own name, with no settings panel. The mode list keeps its fixed order and names with them, so
// documents and the Modes page see all eight modes.

#include "drawers/ZonelDrawer.h"

#include <string>

class PlaceholderDrawer : public ZonelDrawer {
public:
    explicit PlaceholderDrawer(std::string name);
    std::string getName() override;

private:
    std::string mName;
};
