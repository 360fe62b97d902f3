// The text rendering of a tree into one buffer.
#pragma once

#include <string>

class CInfoItem;

// Appends the lines that item.RenderText(lines, width, depth) makes, each
// ended by a line feed and up to its first zero byte, as they print. The
// tree is only read: none of its texts is copied or shared.
void AppendRenderedText(const CInfoItem& item, std::string& out, int width, int depth);
