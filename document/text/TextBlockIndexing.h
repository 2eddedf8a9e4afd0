#pragma once

#include "document/text/TextBlock.h"

#include <vector>

// Finds the line breaks of blocks cut in order from one text, a large text
// on several threads, all of which are done when it returns; and what the
// same pass found besides, with the NUL's offset counted from the text's
// start. Throws EOutOfMemory.
TextBlockScan IndexBlocks(std::vector<TextBlock>& blocks);
