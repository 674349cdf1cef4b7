// The toolbar's button images, drawn by the program itself at 16 x 15 pixels.
#pragma once

#include <QIcon>

namespace lorix {

inline constexpr int kToolbarIconWidth = 16;
inline constexpr int kToolbarIconHeight = 15;

// The image of a toolbar command; an empty icon for commands without a button.
QIcon toolbarIcon(int commandId);

}  // namespace lorix
