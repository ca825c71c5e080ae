#pragma once

namespace vetrel {

// The application font becomes the CJK face (Noto Sans CJK SC) at the
// platform's size, when fontconfig knows it, and stands in for 黑体 where
// that face is missing; otherwise nothing changes.
// Call once, after the QApplication is made and before any window.
void preferChineseFace();

} // namespace vetrel
