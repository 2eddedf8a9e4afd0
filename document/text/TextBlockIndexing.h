#pragma once

#include "document/text/TextBlock.h"
#include "document/text/TextBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

// Finds the line breaks of blocks cut in order from one text, a large text
// on several threads, all of which are done when it returns; and what the
// same pass found besides, with the NUL's offset counted from the text's
// start. Throws EOutOfMemory.
TextBlockScan IndexBlocks(std::vector<TextBlock>& blocks);

// Cuts the text at its first NUL, as a loaded text ends there, and indexes
// what is left for the buffer; the scan is of that part. Throws
// EOutOfMemory.
IndexedText IndexUpToNul(const TextBuffer& buffer, QByteArray& text);

// What indexing the text finds besides its breaks, found the same way, with
// the breaks let go. Throws EOutOfMemory.
TextBlockScan ScanText(QByteArrayView text);
