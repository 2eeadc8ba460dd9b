// The document slot: a thread-local slot holding the current document's resource manager
// (its KVI_DocResManager part) while a monitor is current, or null. Each monitor plays
// its own copy of the document; whatever is filed per document is filed under this key.
#pragma once

#include "scene/kvi_string.h"

class KVI_DocResManager;  // the player's document resource manager
class VX_ImageFileLink;

KVI_DocResManager* GetCurrentDocument();
void SetCurrentDocument(KVI_DocResManager* document);

// The document resource manager makes the image link for a path (with its data and
// frames) when a link is given a new path. The player installs the maker at start-up;
// without one, a link simply takes the path and the file's stamp.
using ImageLinkMaker = void (*)(KVI_DocResManager& document, VX_ImageFileLink& out,
                                const kvi_string& path);
void SetImageLinkMaker(ImageLinkMaker maker);
ImageLinkMaker GetImageLinkMaker();
