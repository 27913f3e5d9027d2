// The vertex half of the device on its own: what a draw hands on to the
// rasterizer.
#include <gtest/gtest.h>

#include "d3d/geometry.h"

using namespace vxd3d;

// A draw wholly on the screen, none of it culled, gives exactly the screen
// vertices that its room is taken for beforehand, whatever its length:
// strips and fans too short for a triangle, and line strips too short for a
// line, give none and take no room.
TEST(Geometry, ADrawOnTheScreenGivesWhatItsRoomWasTakenFor)
{
    GeomState g;
    g.viewport = {0, 0, 64, 64, 0.0f, 1.0f};
    g.lighting = false;
    g.cull = 1;  // D3DCULL_NONE
    // A zigzag: every three in a row, and every two with the first, make a
    // triangle of some size.
    D3DTLVERTEX zigzag[7];
    for (int i = 0; i < 7; ++i)
        zigzag[i] = {(float)(i * 8), (float)(i % 2 ? 35 : 5), 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0};
    for (D3DPRIMITIVETYPE type : {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST,
                                  D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN}) {
        for (DWORD count = 0; count <= 7; ++count) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << count << " vertices");
            ClipVertices scratch;
            ScreenVertices out;
            ASSERT_TRUE(ProcessDraw(g, type, D3DFVF_TLVERTEX, zigzag, 7, nullptr, count, scratch, out));
            EXPECT_EQ(out.size(), ScreenVerticesGiven(type, count));
            EXPECT_LE(out.capacity(), 3u * 7u);
        }
    }
}
