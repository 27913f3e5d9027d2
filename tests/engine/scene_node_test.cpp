/*
 * Checks how SceneNode trees behave: new-node ids and defaults, how each render walk builds world
 * matrices and visits nodes, box and mesh hit tests, socket and name searches, bounds, and how
 * kill and deletion spread through a tree. Small helpers build translation and identity matrices,
 * apply a matrix to a point, and hang cube-mesh children under a parent. TracedNode overrides
 * every draw hook so that it writes a line into the RecordingDevice journal, and it records its
 * name and dead flag when it is destroyed. Tests share the global node_counter and
 * texture_surface_hook; the one test that sets the hook clears it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mesh.h"
#include "engine/mesh_fixtures.h"
#include "engine/recording_device.h"
#include "engine/scene_node.h"
#include "engine/texture_surface.h"
#include "platform/d3dutil.h"

namespace {

// With Apply below, the offset sits in _41.._43, so Translation(1, 2, 3) moves the origin to (1,
// 2, 3).
D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m;
    D3DUtil_SetTranslateMatrix(m, x, y, z);
    return m;
}

D3DMATRIX Identity()
{
    D3DMATRIX m;
    D3DUtil_SetIdentityMatrix(m);
    return m;
}

// Treats p as a row vector with w = 1 and ignores the fourth column, so points are multiplied on
// the left: for a translation, the origin maps straight to (_41, _42, _43).
D3DVECTOR Apply(const D3DVECTOR &p, const D3DMATRIX &m)
{
    return D3DVECTOR(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                     p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
}

// Each component is compared with an absolute tolerance, because a float quarter turn leaves
// residues of about 1e-7 where zeros are expected.
void ExpectNear(const D3DVECTOR &a, const D3DVECTOR &b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A new child of parent, placed by `local`, with a cube mesh of half side
// `half` in one material.
SceneNode *AddCubeChild(SceneNode &parent, const D3DMATRIX &local, int32_t material, float half = 1.0f)
{
    // The child is never deleted here; AddChild hands it to the parent, and deleting the parent
    // deletes it, as the deletion tests show.
    SceneNode *child = new SceneNode;
    child->local = local;
    child->mesh = new Mesh;
    // One material entry for each of the cube's twelve triangles, all the same material.
    FillCube(*child->mesh, std::vector<int32_t>(12, material), half);
    parent.AddChild(child);
    return child;
}

// A node that writes its draws into the device's journal and, when it is
// deleted, its name and its dead flag into a shared list.
class TracedNode : public SceneNode {
public:
    // deaths may be null, in which case destruction records nothing.
    TracedNode(const char *node_name, std::vector<std::string> *deaths = nullptr) : deaths_(deaths)
    {
        name = node_name;
    }
    // Runs before the SceneNode destructor, so it sees the dead flag as it was before the base
    // class marks the tree; for a deleted root that reads "alive".
    ~TracedNode() override
    {
        if (deaths_)
            deaths_->push_back(std::string(name) + (dead ? " dead" : " alive"));
    }
    void Draw(IDirect3DDevice7 *device) override { Note(device, "draw"); }
    void DrawTransparent(IDirect3DDevice7 *device) override { Note(device, "transparent"); }
    void DrawWithTexture(IDirect3DDevice7 *device, int32_t texture) override
    {
        Note(device, "textured " + std::to_string(texture));
    }
    void DrawFaded(IDirect3DDevice7 *device, float fade) override
    {
        // The fade is written as a truncated percentage: 0.5 gives "faded 50" and 0.25 gives "25".
        Note(device, "faded " + std::to_string(static_cast<int>(fade * 100)));
    }
    void DrawWithTextureFaded(IDirect3DDevice7 *device, int32_t texture, float fade) override
    {
        Note(device, "textured faded " + std::to_string(texture) + " " + std::to_string(static_cast<int>(fade * 100)));
    }

private:
    void Note(IDirect3DDevice7 *device, const std::string &what)
    {
        // The cast relies on every test passing a RecordingDevice to the render walks.
        static_cast<RecordingDevice *>(device)->Note(std::string(name) + " " + what);
    }
    // Not owned; it must outlive the node.
    std::vector<std::string> *deaths_;
};

// parent_matrix starts zeroed (its _44 is 0), while local and world start as identity, so
// parent_matrix means nothing until a walk has set it.
TEST(SceneNodeTest, NewNodesTakeConsecutiveIdsAndStartEmpty)
{
    SceneNode a;
    SceneNode b;
    EXPECT_EQ(b.id, a.id + 1);
    // node_counter holds the next id to hand out, one past the newest node.
    EXPECT_EQ(node_counter, b.id + 1);
    EXPECT_EQ(a.dead, 0);
    EXPECT_EQ(a.mesh, nullptr);
    EXPECT_EQ(a.parent, nullptr);
    EXPECT_EQ(a.children.GetCount(), 0);
    EXPECT_EQ(a.children.GetCapacity(), 0);
    EXPECT_EQ(a.radius, 0.0f);
    const D3DMATRIX id = Identity();
    // memcmp requires the matrices to be bitwise equal to identity, not just near it.
    EXPECT_EQ(std::memcmp(&a.local, &id, sizeof id), 0);
    EXPECT_EQ(std::memcmp(&a.world, &id, sizeof id), 0);
    EXPECT_EQ(a.parent_matrix._44, 0.0f);
    EXPECT_EQ(a.gun_pos, D3DVECTOR(0, 0, 0));
}

TEST(SceneNodeTest, WorldIsLocalTimesParentThroughThreeLevels)
{
    SceneNode *root = new SceneNode;
    SceneNode *child = new SceneNode;
    SceneNode *grandchild = new SceneNode;
    root->AddChild(child);
    child->AddChild(grandchild);
    root->local = Translation(10, 0, 0);
    D3DUtil_SetRotateYMatrix(child->local, 3.14159265f / 2);
    grandchild->local = Translation(0, 0, 1);

    RecordingDevice device;
    // The time passed in is stamped into last_time of every node the walk visits, even nodes with
    // no mesh.
    root->RenderTree(1234, Translation(0, 5, 0), &device);
    // (0, 0, 0) -> (0, 0, 1) -> rotated a quarter turn about y: (1, 0, 0)
    // -> (11, 0, 0) -> (11, 5, 0).
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), grandchild->world), D3DVECTOR(11, 5, 0));
    // (0, 1, 0) of the child's space -> (10, 6, 0).
    ExpectNear(Apply(D3DVECTOR(0, 1, 0), child->world), D3DVECTOR(10, 6, 0));
    // The grandchild's parent_matrix is the child's world: the rotation leaves the origin in
    // place, so it is (10, 0, 0) + (0, 5, 0).
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), grandchild->parent_matrix), D3DVECTOR(10, 5, 0));
    EXPECT_EQ(grandchild->last_time, 1234);
    // The root's parent_matrix is the matrix given to RenderTree, unchanged.
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), root->parent_matrix), D3DVECTOR(0, 5, 0));
    // No node has a mesh: nothing is drawn.
    EXPECT_TRUE(device.calls.empty());
    delete root;
}

TEST(SceneNodeTest, TreeWalksDrawEachNodeBeforeItsChildrenInListOrder)
{
    // The root lives on the stack; a, a1 and b belong to it and are deleted with it at the end of
    // the test.
    TracedNode root("root"), *a = new TracedNode("a"), *a1 = new TracedNode("a1"), *b = new TracedNode("b");
    root.AddChild(a);
    a->AddChild(a1);
    root.AddChild(b);
    const struct {
        const char *walk;
        std::vector<std::string> lines;
    } cases[] = {
        {"opaque", {"root draw", "a draw", "a1 draw", "b draw"}},
        {"blended", {"root transparent", "a transparent", "a1 transparent", "b transparent"}},
        {"textured", {"root textured 9", "a textured 9", "a1 textured 9", "b textured 9"}},
        {"faded", {"root faded 50", "a faded 50", "a1 faded 50", "b faded 50"}},
        {"textured faded", {"root textured faded 4 25", "a textured faded 4 25", "a1 textured faded 4 25",
                            "b textured faded 4 25"}},
    };
    // Each walk gets a fresh device, so the journal holds that walk's lines only.
    for (const auto &c : cases) {
        RecordingDevice device;
        const std::string walk = c.walk;
        if (walk == "opaque")
            root.RenderTree(1, Identity(), &device);
        else if (walk == "blended")
            root.RenderTreeTransparent(2, Identity(), &device);
        else if (walk == "textured")
            root.RenderTreeWithTexture(3, Identity(), &device, 9);
        else if (walk == "faded")
            root.RenderTreeFaded(4, Identity(), &device, 0.5f);
        else
            root.RenderTreeWithTextureFaded(5, Identity(), &device, 4, 0.25f);
        EXPECT_EQ(device.Lines(), c.lines) << walk;
    }
    // last_time comes from the last walk (time 5), which shows that the textured faded walk also
    // reaches the deepest node.
    EXPECT_EQ(a1->last_time, 5);
}

TEST(SceneNodeTest, BaseDrawsSetTheWorldTransformThenDrawTheMesh)
{
    MaterialScope materials;
    // The material is added with 6: the faded walk later binds tex6, while the textured walk
    // overrides it with the texture passed in (2).
    const int32_t m = materials.Add(6);
    // The fake hook lets texture binds show up in the journal by name; it is global, so the test
    // clears it at the end.
    texture_surface_hook = FakeTextureSurface;
    SceneNode root;
    AddCubeChild(root, Translation(1, 2, 3), m)->mesh->BuildBatches(m, 1);

    RecordingDevice device;
    root.RenderTreeWithTexture(7, Translation(0, 0, 10), &device, 2);
    ASSERT_EQ(device.Lines(),
              (std::vector<std::string>{"transform WORLD", "material", "texture0=tex2", "draw TRIANGLELIST 0x112 n=36"}));
    // The WORLD matrix is the child's world: its (1, 2, 3) plus the (0, 0, 10) passed in gives (1,
    // 2, 13).
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), device.calls[0].matrix), D3DVECTOR(1, 2, 13));

    RecordingDevice blended;
    root.RenderTreeTransparent(8, Identity(), &blended);
    // The blended walk journals nothing for this mesh, not even the transform.
    EXPECT_TRUE(blended.calls.empty());

    RecordingDevice faded;
    root.RenderTreeFaded(9, Identity(), &faded, 0.5f);
    EXPECT_EQ(faded.Lines()[2], "texture0=tex6");
    texture_surface_hook = nullptr;
}

TEST(SceneNodeTest, HitsBoxWidensTheBoxStrictly)
{
    SceneNode root;
    // The box is widened by the radius on every side and the test is strict: the zero box with r =
    // 1 holds x = 0.5, but with r = 0.5 the point lies on the face and misses.
    EXPECT_EQ(root.HitsBox(Identity(), D3DVECTOR(0.5f, 0, 0), 1.0f), 1);
    EXPECT_EQ(root.HitsBox(Identity(), D3DVECTOR(0.5f, 0, 0), 0.5f), 0);
    root.box_max_x = 2.0f;
    root.box_min_x = -1.0f;
    // Exactly on the widened face is a miss.
    EXPECT_EQ(root.HitsBox(Identity(), D3DVECTOR(2.5f, 0, 0), 0.5f), 0);
    // The x range widens to (-1.5, 2.5); 2.49 and -1.49 fall inside it.
    EXPECT_EQ(root.HitsBox(Identity(), D3DVECTOR(2.49f, 0, 0), 0.5f), 1);
    EXPECT_EQ(root.HitsBox(Identity(), D3DVECTOR(-1.49f, 0, 0), 0.5f), 1);
    // y keeps the zero extent, widened to (-0.5, 0.5); 0.6 is outside.
    EXPECT_EQ(root.HitsBox(Identity(), D3DVECTOR(0, 0.6f, 0), 0.5f), 0);
}

// HitsBox passes the composed matrix down, so each child is tested in its own world placement and
// not in the root's frame.
TEST(SceneNodeTest, HitsBoxAsksTheChildrenInTheirSpace)
{
    SceneNode root;
    root.local = Translation(100, 0, 0);
    SceneNode *child = new SceneNode;
    child->local = Translation(0, 50, 0);
    child->box_max_x = child->box_max_y = child->box_max_z = 1.0f;
    child->box_min_x = child->box_min_y = child->box_min_z = -1.0f;
    root.AddChild(child);
    // The root's own zero box is far away; the child's box is at (100, 50, 0)
    // in the parent space (0, 0, 10) of the root.
    EXPECT_EQ(root.HitsBox(Translation(0, 0, 10), D3DVECTOR(100.5f, 50.5f, 10.5f), 0.1f), 1);
    // As a side effect, the hit test leaves the child's world matrix set.
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), child->world), D3DVECTOR(100, 50, 10));
    // y 52.5 is 2.5 above the box centre, beyond its half-size of 1 plus the radius 0.1.
    EXPECT_EQ(root.HitsBox(Translation(0, 0, 10), D3DVECTOR(100.5f, 52.5f, 10.5f), 0.1f), 0);
}

TEST(SceneNodeTest, HitsMeshTestsThePointInsideTheMeshes)
{
    MaterialScope materials;
    const int32_t m = materials.Add(-1);
    SceneNode root;
    AddCubeChild(root, Translation(0, 0, 5), m);
    // The cube of half-side 1 sits at z = 5, so z = 5.3 is inside and z = 0.3 is not.
    EXPECT_EQ(root.HitsMesh(Identity(), D3DVECTOR(0.2f, 0.1f, 5.3f)), 1);
    EXPECT_EQ(root.HitsMesh(Identity(), D3DVECTOR(0.2f, 0.1f, 0.3f)), 0);
    // The parent matrix (0, 0, -5) brings the cube back to the origin, so the same point now hits.
    EXPECT_EQ(root.HitsMesh(Translation(0, 0, -5), D3DVECTOR(0.2f, 0.1f, 0.3f)), 1);
}

TEST(SceneNodeTest, SocketSearchCarriesThePointUpThroughEveryLocal)
{
    SceneNode root;
    root.name = "ship";
    root.local = Translation(0, 0, 100);
    SceneNode *body = new SceneNode;
    body->name = "Body[S]";
    D3DUtil_SetRotateYMatrix(body->local, 3.14159265f / 2);
    SceneNode *engine = new SceneNode;
    engine->name = "Engine[S]01";
    engine->local = Translation(0, 0, 2);
    engine->radius = 4.0f;
    // The unnamed node comes first in body's list; searches pass over a node with no name.
    SceneNode *unnamed = new SceneNode;
    root.AddChild(body);
    body->AddChild(unnamed);
    body->AddChild(engine);

    D3DVECTOR pos(9, 9, 9), fwd(9, 9, 9);
    float size = 9.0f;
    ASSERT_EQ(root.FindSocketFrame("Engine[S]01", &pos, &fwd, &size), 1);
    // Engine origin (0, 0, 2), forward point (0, 0, 3); the quarter turn about
    // y takes z to x: (2, 0, 0) and (3, 0, 0); then the root: +100 in z.
    ExpectNear(pos, D3DVECTOR(2, 0, 100));
    ExpectNear(fwd, D3DVECTOR(3, 0, 100));
    // The size given back is half the node's radius: 4 gives 2.
    EXPECT_FLOAT_EQ(size, 2.0f);

    float point_size = 0.0f;
    ASSERT_EQ(root.FindSocketPoint("Engine", &pos, &point_size), 1);
    // A part of the name is enough for FindSocketPoint; its size is 0.7 of the radius, 0.7 * 4 =
    // 2.8.
    EXPECT_FLOAT_EQ(point_size, 2.8f);
    // Any part of the name matches here as well, even a trailing "01".
    ASSERT_EQ(root.FindSocketAxis("01", &pos, &fwd), 1);
    ExpectNear(fwd, D3DVECTOR(3, 0, 100));

    // The start node's own name counts; its local applies once.
    ASSERT_EQ(root.FindSocketAxis("ship", &pos, &fwd), 1);
    ExpectNear(pos, D3DVECTOR(0, 0, 100));
    ExpectNear(fwd, D3DVECTOR(0, 0, 101));

    D3DVECTOR untouched(7, 7, 7), untouched_fwd(7, 7, 7);
    float untouched_size = 7.0f;
    // On a miss the function returns 0 and writes nothing to the output arguments.
    EXPECT_EQ(root.FindSocketFrame("Gun[S]01", &untouched, &untouched_fwd, &untouched_size), 0);
    EXPECT_EQ(untouched, D3DVECTOR(7, 7, 7));
    EXPECT_EQ(untouched_fwd, D3DVECTOR(7, 7, 7));
    EXPECT_EQ(untouched_size, 7.0f);
}

TEST(SceneNodeTest, FindChildIsDepthFirstAndSkipsTheNodeItself)
{
    SceneNode root;
    root.name = "x";
    SceneNode *a = new SceneNode, *a1 = new SceneNode, *b = new SceneNode, *nameless = new SceneNode;
    a->name = "a";
    a1->name = "x";
    b->name = "x";
    root.AddChild(nameless);
    root.AddChild(a);
    a->AddChild(a1);
    root.AddChild(b);
    // The root's own "x" is skipped; depth-first order reaches a1 under a before b.
    EXPECT_EQ(root.FindChild("x"), a1);
    EXPECT_EQ(root.FindChild("a"), a);
    EXPECT_EQ(root.FindChild("y"), nullptr);
    // An empty part matches the first node that has a name; the nameless first child does not
    // count.
    EXPECT_EQ(root.FindChildContaining(""), a);
    // Searching from a also finds a1, so the search covers any subtree it starts from.
    EXPECT_EQ(a->FindChild("x"), a1);
}

// A node points at the caller's text: it makes no copy, so what it shows
// is the caller's text as it stands, and every search by name reads it.
TEST(SceneNodeTest, ANodePointsAtTheCallersText)
{
    SceneNode root;
    SceneNode *engine = new SceneNode;
    root.AddChild(engine);
    char given[] = "Engine[S]01";
    engine->name = given;
    EXPECT_EQ(engine->name, given);
    EXPECT_EQ(root.FindChild("Engine[S]01"), engine);
    EXPECT_EQ(root.FindChildContaining("[S]"), engine);
    D3DVECTOR pos(0, 0, 0), fwd(0, 0, 0);
    EXPECT_EQ(root.FindSocketAxis("Engine[S]01", &pos, &fwd), 1);
    // Writes into the caller's buffer, turning "[S]" into "[X]"; the node sees the change at once.
    given[7] = 'X';
    EXPECT_EQ(root.FindChild("Engine[S]01"), nullptr);
    EXPECT_EQ(root.FindChild("Engine[X]01"), engine);
    // No name matches nothing.
    engine->name = nullptr;
    // A node with a null name never matches, not even the empty string.
    EXPECT_EQ(root.FindChildContaining(""), nullptr);
    EXPECT_EQ(root.FindSocketAxis("", &pos, &fwd), 0);
}

TEST(SceneNodeTest, ComputeBoundsTakesTheFarthestPointOfTheTree)
{
    MaterialScope materials;
    const int32_t m = materials.Add(-1);
    SceneNode root;
    SceneNode *child = AddCubeChild(root, Translation(10, 0, 0), m, 2.0f);
    root.local = Translation(0, 100, 0);
    // ComputeBounds returns the tree's farthest point and sets radius and box on each node on the
    // way.
    const D3DVECTOR far_point = root.ComputeBounds();
    // The child's box is its mesh's, untouched by its local matrix.
    EXPECT_EQ(child->box_max_x, 2.0f);
    EXPECT_EQ(child->box_min_z, -2.0f);
    // The first farthest vertex, (2, -2, -2), placed by the local: (12, -2, -2).
    EXPECT_FLOAT_EQ(child->radius, std::sqrt(152.0f));
    // The root has no mesh: it keeps the zero box and takes the child's point
    // without transforming it again.
    EXPECT_EQ(far_point, D3DVECTOR(12, -2, -2));
    EXPECT_FLOAT_EQ(root.radius, std::sqrt(152.0f));
    EXPECT_EQ(root.box_max_x, 0.0f);

    SceneNode empty;
    // With no mesh and no children, the result is the origin and the radius stays 0.
    EXPECT_EQ(empty.ComputeBounds(), D3DVECTOR(0, 0, 0));
    EXPECT_EQ(empty.radius, 0.0f);
}

TEST(SceneNodeTest, KillMarksTheWholeTreeDepthFirst)
{
    SceneNode root;
    SceneNode *a = new SceneNode, *a1 = new SceneNode;
    root.AddChild(a);
    a->AddChild(a1);
    EXPECT_EQ(a->parent, &root);
    EXPECT_EQ(a1->parent, a);
    // Kill marks a and everything below it; the parent is left alone.
    a->Kill();
    EXPECT_EQ(root.dead, 0);
    EXPECT_EQ(a->dead, 1);
    EXPECT_EQ(a1->dead, 1);
}

TEST(SceneNodeTest, DeletingARootDeletesEveryNodeAfterMarkingItDead)
{
    MaterialScope materials;
    const int32_t m = materials.Add(-1);
    std::vector<std::string> deaths;
    TracedNode *root = new TracedNode("root", &deaths);
    TracedNode *a = new TracedNode("a", &deaths), *a1 = new TracedNode("a1", &deaths),
               *b = new TracedNode("b", &deaths);
    a->mesh = new Mesh;
    FillCube(*a->mesh, std::vector<int32_t>(12, m));
    a->mesh->BuildBatches(m, 1);
    root->AddChild(a);
    a->AddChild(a1);
    root->AddChild(b);
    // Destruction goes root first, then depth-first: a, a1, b. A node that has a mesh is deleted
    // the same way.
    delete root;
    // The root's own destructor runs before the base marks the tree; every
    // node below it is dead when it goes.
    EXPECT_EQ(deaths, (std::vector<std::string>{"root alive", "a dead", "a1 dead", "b dead"}));
}

TEST(SceneNodeTest, DeleteChildAtRemovesOneChildAndIgnoresBadIndices)
{
    std::vector<std::string> deaths;
    SceneNode root;
    root.AddChild(new TracedNode("a", &deaths));
    // AddChild returns the new child's index in the list.
    EXPECT_EQ(root.AddChild(new TracedNode("b", &deaths)), 1);
    // Indices out of range, whether past the end or negative, are ignored and leave the list
    // unchanged.
    root.DeleteChildAt(2);
    root.DeleteChildAt(-1);
    EXPECT_EQ(root.children.GetCount(), 2);
    EXPECT_TRUE(deaths.empty());
    root.DeleteChildAt(0);
    // A child removed this way is deleted without being marked dead.
    EXPECT_EQ(deaths, (std::vector<std::string>{"a alive"}));
    ASSERT_EQ(root.children.GetCount(), 1);
    // The remaining child moves down to index 0.
    EXPECT_STREQ(static_cast<SceneNode *>(root.children.GetItem(0))->name, "b");
    root.DeleteChildren();
    EXPECT_EQ(root.children.GetCount(), 0);
    // DeleteChildren deletes b and empties the list.
    EXPECT_EQ(deaths.size(), 2u);
}

} // namespace
