// Reading and writing "text/uri-list" drags, and drops reaching views.

#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"

#include "GuiTestViews.h"

#include <gtest/gtest.h>

#include <unistd.h>

// Each row is one line of a list and the item it must become. A file URI counts as a file only
// with no host, localhost or this machine's own name, and its escapes are decoded. A foreign host,
// an escaped NUL, a cut-off escape or a missing path gives an unknown item that keeps the line as
// written, and another scheme gives text.
TEST (DragContainer, UriListItemsTable)
{
    struct Case
    {
        const char* line;
        CDragContainer::Type type;
        const char* data;
    };
    const Case cases[] {
        { "file:///home/user/a.mid", CDragContainer::kFile, "/home/user/a.mid" },
        { "file://localhost/tmp/x%20y.mid", CDragContainer::kFile, "/tmp/x y.mid" },
        { "FILE:///tmp/%C3%BC.mid", CDragContainer::kFile, "/tmp/\xc3\xbc.mid" },
        { "file:/tmp/short.mid", CDragContainer::kFile, "/tmp/short.mid" },
        { "file://otherhost/tmp/a.mid", CDragContainer::kUnknown, "file://otherhost/tmp/a.mid" },
        { "file:///tmp/evil%00.mid", CDragContainer::kUnknown, "file:///tmp/evil%00.mid" },
        { "file:///tmp/broken%2", CDragContainer::kUnknown, "file:///tmp/broken%2" },
        { "file://localhost", CDragContainer::kUnknown, "file://localhost" },
        { "https://example.invalid/a.mid", CDragContainer::kText, "https://example.invalid/a.mid" },
    };
    char host[256] = {};
    // One byte less than the buffer, so the zero at the end stays in place even for a very long
    // name.
    ASSERT_EQ (0, gethostname (host, sizeof (host) - 1));
    EXPECT_EQ (std::vector<std::string> { "/tmp/h.mid" },
               CDragContainer::fromUriList ("file://" + std::string (host) + "/tmp/h.mid").getFiles());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // The line end must not become part of the data, which is compared whole below.
        const CDragContainer drag = CDragContainer::fromUriList (std::string (c.line) + "\r\n");
        ASSERT_EQ (1, drag.getCount());
        EXPECT_EQ (c.type, drag.getType (0));
        EXPECT_EQ (c.data, drag.getItem (0)->data);
    }
    // A NUL byte written raw in the line is refused as the escaped one is.
    const std::string raw ("file:///tmp/evil\0.mid", 21);
    // The string was built with its length, 16 bytes before the NUL, the NUL itself and 4 after
    // it. Without the 21 it would end at the NUL and the case would test nothing.
    const CDragContainer drag = CDragContainer::fromUriList (raw);
    ASSERT_EQ (1, drag.getCount());
    EXPECT_EQ (CDragContainer::kUnknown, drag.getType (0));
    EXPECT_TRUE (drag.getFiles().empty());
}

TEST (DragContainer, CommentsAndBlankLinesAreSkippedAndWritingRoundTrips)
{
    // Mixes both kinds of line end and leaves the last line without one.
    const CDragContainer read = CDragContainer::fromUriList ("# from a file manager\r\nfile:///a/b.mid\n\nfile:///c/d.mid");
    EXPECT_EQ ((std::vector<std::string> { "/a/b.mid", "/c/d.mid" }), read.getFiles());
    // The two files are items 0 and 1. An index past the end or below zero is answered with
    // kUnknown or null.
    EXPECT_EQ (CDragContainer::kUnknown, read.getType (2));
    EXPECT_EQ (nullptr, read.getItem (-1));

    CDragContainer written;
    written.addFile ("/tmp/with space/\xc3\xbc%#?.mid");
    written.addText ("not a file");
    const std::string list = written.toUriList();
    // Only the file is written; the text item leaves no line. Slashes stay, while the space, both
    // bytes of the two-byte character and the signs %, # and ? are escaped, as the last two would
    // otherwise end the path of a URI.
    EXPECT_EQ ("file:///tmp/with%20space/%C3%BC%25%23%3F.mid\r\n", list);
    EXPECT_EQ (std::vector<std::string> { "/tmp/with space/\xc3\xbc%#?.mid" }, CDragContainer::fromUriList (list).getFiles());
}

TEST (DragContainer, AFrameGivesADropToTheTopmostViewUnderThePoint)
{
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    auto* back = new DropView (CRect (0, 0, 200, 100), kRedCColor);
    auto* front = new DropView (CRect (50, 20, 150, 80), kBlueCColor);
    frame.addView (back);
    frame.addView (front);
    CDragContainer drag;
    drag.addFile ("/x.mid");
    // (60, 30) lies in both views, and front was added later, so it is on top. (10, 10) lies only
    // in back.
    EXPECT_TRUE (frame.onDrop (&drag, CPoint (60, 30)));
    EXPECT_EQ (std::vector<std::string> { "/x.mid" }, front->files);
    EXPECT_TRUE (back->files.empty());
    EXPECT_TRUE (frame.onDrop (&drag, CPoint (10, 10)));
    EXPECT_EQ (std::vector<std::string> { "/x.mid" }, back->files);
    front->setVisible (false);
    // Cleared so that the file counted below can only come from the next drop, which must pass the
    // hidden front view.
    back->files.clear();
    EXPECT_TRUE (frame.onDrop (&drag, CPoint (60, 30)));
    EXPECT_EQ (1u, back->files.size());

    // An empty container laid over both takes nothing: the drop goes on to the views behind it, as a press does.
    front->setVisible (true);
    back->files.clear();
    front->files.clear();
    // Added last and as large as the frame, so it is the topmost view at both points tried below.
    frame.addView (new CViewContainer (CRect (0, 0, 200, 100)));
    EXPECT_TRUE (frame.onDrop (&drag, CPoint (60, 30)));
    EXPECT_EQ (1u, front->files.size());
    EXPECT_TRUE (frame.onDrop (&drag, CPoint (10, 10)));
    EXPECT_EQ (1u, back->files.size());
}
