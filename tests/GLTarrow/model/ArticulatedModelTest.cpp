// The articulated model's tree: identifiers, lookups by name, and the order and frames of its
// traversals, including one that removes meshes while it runs.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/math/scalarMath.h>

#include <ThrowingFailureHook.h>
#include <VectorExpectations.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarrow {
namespace {

using Part = ArticulatedModel::Part;
using Mesh = ArticulatedModel::Mesh;

// Parts and meshes draw from one counter that starts at 1, while geometry takes no identifier:
// root gets 1, the mesh 2 and the child 3, even though the geometry was added between root and
// mesh.
TEST(ArticulatedModelTest, partsAndMeshesShareOneIdCounter) {
    const auto model = ArticulatedModel::createEmpty();
    Part* root = model->addPart("root");
    ArticulatedModel::Geometry* geometry = model->addGeometry("geom");
    Mesh* mesh = model->addMesh("mesh", root, geometry);
    Part* child = model->addPart("child", root);
    EXPECT_EQ(root->id, 1);
    EXPECT_EQ(mesh->id, 2);
    EXPECT_EQ(child->id, 3);

    // Only parts without a parent are roots, while partArray lists every part.
    EXPECT_EQ(model->rootArray().size(), 1);
    EXPECT_EQ(model->partArray().size(), 2);
    ASSERT_EQ(root->children.size(), 1);
    EXPECT_EQ(root->children[0], child);
    EXPECT_EQ(child->parent, root);

    // A new mesh has its own part as its only contributing joint.
    ASSERT_EQ(mesh->contributingJoints.size(), 1);
    EXPECT_EQ(mesh->contributingJoints[0], root);
    EXPECT_FALSE(mesh->twoSided);
    EXPECT_EQ(mesh->material, nullptr);
    EXPECT_TRUE(mesh->boxBounds.isEmpty());

    // 13 indices hold four whole triangles; the leftover index does not count.
    mesh->cpuIndexArray.resize(13);
    EXPECT_EQ(mesh->triangleCount(), 4);

    // The hook turns a failed check into a thrown FailedCheck, so the rejected addMesh can be
    // observed, and it leaves no mesh behind.
    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(model->addMesh("orphan", root, nullptr), TarrowTest::FailedCheck);
    EXPECT_EQ(model->meshArray().size(), 1);
}

TEST(ArticulatedModelTest, lookupsAreExactAndTakeTheFirstMatch) {
    const auto model = ArticulatedModel::createEmpty();
    Part* first = model->addPart("door");
    // Part names may repeat; a lookup by name returns the one added first, and it is case
    // sensitive.
    model->addPart("door");
    EXPECT_EQ(model->part("door"), first);
    EXPECT_EQ(model->part("Door"), nullptr);

    ArticulatedModel::Geometry* geometry = model->addGeometry("g");
    Mesh* a = model->addMesh("a", first, geometry);
    Mesh* b = model->addMesh("b", first, geometry);
    EXPECT_EQ(model->mesh("b"), b);
    EXPECT_EQ(model->geometry("g"), geometry);
    EXPECT_EQ(model->geometry("h"), nullptr);

    Array<Mesh*> meshes;
    // all() returns meshes in the order they were added.
    model->getIdentifiedMeshes(ArticulatedModel::Instruction::Identifier::all(), meshes);
    ASSERT_EQ(meshes.size(), 2);
    EXPECT_EQ(meshes[0], a);
    EXPECT_EQ(meshes[1], b);

    Array<ArticulatedModel::Geometry*> geometries;
    // An unknown geometry name adds nothing and raises no check, unlike an unknown mesh name.
    model->getIdentifiedGeometry("nothing", geometries);
    EXPECT_EQ(geometries.size(), 0) << "an unknown geometry name is skipped";

    // "root()" is no special form for meshes: it is looked up as a name.
    TarrowTest::ThrowingFailureHook hook;
    // The array is cleared so the final size check shows that both failing calls appended nothing.
    meshes.clear();
    try {
        model->getIdentifiedMeshes(ArticulatedModel::Instruction::Identifier::root(), meshes);
        ADD_FAILURE() << "a missing mesh was accepted";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Tried to access nonexistent mesh root()");
    }
    // A default-constructed identifier also fails the mesh check.
    EXPECT_THROW(model->getIdentifiedMeshes(ArticulatedModel::Instruction::Identifier(), meshes),
                 TarrowTest::FailedCheck);
    EXPECT_EQ(meshes.size(), 0);
}

// Records each visit as the part's name followed by its depth, together with the world frame it
// was given.
class RecordingPartCallback : public ArticulatedModel::PartCallback {
public:
    void operator()(Part* part, const CoordinateFrame& frame, const std::shared_ptr<ArticulatedModel>&,
                    int depth) override {
        visits.push_back(part->name + std::to_string(depth));
        frames.push_back(frame);
    }
    std::vector<std::string> visits;
    std::vector<CoordinateFrame> frames;
};

// A is the root of B and C, and D is under B; children are visited before their parents.
TEST(ArticulatedModelTest, partsAreVisitedChildrenFirstWithTheirFrames) {
    const auto model = ArticulatedModel::createEmpty();
    Part* a = model->addPart("A");
    Part* b = model->addPart("B", a);
    model->addPart("C", a);
    Part* d = model->addPart("D", b);
    // A quarter turn about y at the root: a child's offset turns with its parent (x becomes -z, z becomes x).
    const Matrix3 quarterTurn = Matrix3::fromAxisAngle(Vector3(0, 1, 0), halfPiFloat);
    a->cframe = CoordinateFrame(quarterTurn, Vector3(1, 0, 0));
    b->cframe = CoordinateFrame(Vector3(1, 0, 0));
    d->cframe = CoordinateFrame(Vector3(0, 0, 3));

    RecordingPartCallback callback;
    model->forEachPart(callback, CoordinateFrame(Vector3(10, 0, 0)));
    EXPECT_EQ(callback.visits, (std::vector<std::string>{"D2", "B1", "C1", "A0"}));
    // A sits at (11, 0, 0) with the turn; B's (1, 0, 0) turns to (0, 0, -1), giving (11, 0, -1);
    // D's (0, 0, 3) turns to (3, 0, 0), giving (14, 0, -1); C has no offset and stays at (11, 0,
    // 0).
    TarrowTest::expectNear(callback.frames[0].translation, Vector3(14, 0, -1));
    TarrowTest::expectNear(callback.frames[1].translation, Vector3(11, 0, -1));
    TarrowTest::expectNear(callback.frames[2].translation, Vector3(11, 0, 0));

    // A pose frame replaces nothing: it is applied after the part's own frame, so its turn moves
    // B's children and not B itself.
    ArticulatedModel::Pose pose;
    pose.frameTable.set("B", PhysicsFrame(CoordinateFrame(quarterTurn)));
    RecordingPartCallback posed;
    model->forEachPart(posed, CoordinateFrame(Vector3(10, 0, 0)), pose);
    TarrowTest::expectNear(posed.frames[1].translation, Vector3(11, 0, -1));
    // With B's pose turn added, D's (0, 0, 3) has gone through two quarter turns, a half turn,
    // which gives (0, 0, -3) and puts D at (11, 0, -4).
    TarrowTest::expectNear(posed.frames[0].translation, Vector3(11, 0, -4));
}

// Removes every mesh it visits, so the traversal has to withstand its mesh list shrinking while it
// runs.
class RemovingMeshCallback : public ArticulatedModel::MeshCallback {
public:
    void operator()(const std::shared_ptr<ArticulatedModel>& model, Mesh* mesh) override {
        visited.push_back(mesh->name);
        model->removeMesh(mesh);
    }
    std::vector<std::string> visited;
};

TEST(ArticulatedModelTest, aMeshTraversalMayRemoveTheMeshesItVisits) {
    const auto model = ArticulatedModel::createEmpty();
    Part* part = model->addPart("p");
    ArticulatedModel::Geometry* geometry = model->addGeometry("g");
    for (const char* name : {"m0", "m1", "m2"}) {
        model->addMesh(name, part, geometry);
    }
    RemovingMeshCallback callback;
    model->forEachMesh(ArticulatedModel::Instruction::Identifier::all(), callback);
    // All three meshes are visited, in order, and none is skipped even though each one is removed
    // while it is being visited.
    EXPECT_EQ(callback.visited, (std::vector<std::string>{"m0", "m1", "m2"}));
    EXPECT_EQ(model->meshArray().size(), 0);
    // Removing meshes leaves their geometry in the model.
    EXPECT_EQ(model->geometryArray().size(), 1) << "geometry stays";
}

} // namespace
} // namespace Tarrow
