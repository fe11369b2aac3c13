/*
 * Constructs a drawer that differs from its base by name.
 */
#include "core/PlaceholderDrawers.h"

#include <utility>

PlaceholderDrawer::PlaceholderDrawer(std::string name) : ZonelDrawer(nullptr), mName(std::move(name)) {}

std::string PlaceholderDrawer::getName() { return mName; }
