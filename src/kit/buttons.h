// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Buttons whose text must show whole in either language.

class QPushButton;

namespace kit {

// Room for the whole text inside the button's margins and frame; the style's own size hint
// leaves less than that.
void fitText(QPushButton *button);

} // namespace kit
