#pragma once

#include "document/TextBlock.h"

#include <vector>

// Finds the line breaks of every block, a large text on several threads,
// all of which are done when it returns. Throws EOutOfMemory.
void IndexBlocks(std::vector<TextBlock>& blocks);
