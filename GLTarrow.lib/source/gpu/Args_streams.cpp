// What a launch draws: GPU streams, CPU vertex data, the rectangle and compute settings, and the
// checks that keep one record to one of those modes.
#include <GLTarrow/gpu/Args.h>

#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <climits>

namespace Tarrow {

// Records a named GPU stream for a standard draw. The call is refused once CPU attributes, a
// compute grid or a rectangle are present.
void Args::setAttributeArray(const String& name, const AttributeArray& stream) {
    alwaysAssert(!usesCPUAttributeArrays() && !hasComputeGrid() && !hasRect(),
                 format("Some CPU attribute pointer(s) already set when attempting to set GPU attribute stream %s. "
                        "Cannot mix standard and immediate modes.",
                        name.c_str()));
    m_streamArgs.set(name, stream);
}

// The single GPU index stream. numIndices takes its size in preference to the lengths of the
// attribute streams.
void Args::setIndexStream(const IndexStream& indices) {
    alwaysAssert(!usesCPUAttributeArrays() && !hasComputeGrid() && !hasRect(),
                 "Some CPU attribute pointer(s) already set when attempting to set GPU index stream. Cannot mix "
                 "standard and immediate modes.");
    m_indexStream = indices;
}

// Stores only the caller's pointer and counts, not the floats, so the array must outlive every
// draw that uses this record. renderImmediate later looks it up by name.
void Args::setCPUAttribute(const String& name, const float* pointer, int numComponents, int numElements) {
    alwaysAssert(!hasStreamArgs() && !hasGPUIndexStream() && !hasComputeGrid() && !hasRect(),
                 format("Args::setCPUAttribute(): GPU streams, a rectangle or a compute grid already set when "
                        "attempting to set CPU attribute %s. Cannot mix standard and immediate modes.",
                        name.c_str()));
    m_cpuAttributes.set(name, CPUVertexAttribute{pointer, numComponents, numElements});
}

void Args::setCPUIndexArray(const uint32_t* indices, int count) {
    alwaysAssert(!hasStreamArgs() && !hasGPUIndexStream() && !hasComputeGrid() && !hasRect(),
                 "Args::setCPUIndexArray(): GPU streams, a rectangle or a compute grid already set. Cannot mix "
                 "standard and immediate modes.");
    // A count of zero or less makes renderImmediate use glDrawArrays and ignore this pointer.
    m_cpuIndexArray = indices;
    m_cpuIndexCount = count;
}

// Rectangle mode is the only setter here that also refuses an indirect buffer.
void Args::setRect(const Rect2D& rect, float depth) {
    alwaysAssert(!(usesCPUAttributeArrays() || hasComputeGrid() || hasIndirectBuffer() || hasComputeGrid() ||
                   hasStreamArgs() || hasGPUIndexStream()),
                 "Some CPU or GPU attributes already set when trying to setRect. Cannot mix rect mode with any other "
                 "use of Args.");
    m_rect = rect;
    m_rectDepth = depth;
}

// Keeps the buffer shared, so it lives at least as long as this record.
void Args::setIndirectBuffer(const std::shared_ptr<VertexBuffer>& buffer, int64_t byteOffset) {
    m_indirectBuffer = buffer;
    m_indirectOffset = byteOffset;
}

// Counts what a draw consumes. In CPU mode it is the index count if positive, else the shortest
// attribute: attributes of 4 and 6 elements give 4. In GPU mode it is the index stream's size,
// else m_numIndices when no streams exist, else the shortest stream.
int Args::numIndices() const {
    if (usesCPUAttributeArrays()) {
        if (m_cpuIndexCount > 0) {
            return m_cpuIndexCount;
        }
        // An index array without a count and without attributes gives nothing to draw.
        if (m_cpuAttributes.empty()) {
            return 0;
        }
        int smallest = INT_MAX;
        for (const auto& entry : m_cpuAttributes) {
            smallest = std::min(smallest, int(entry.value.numElements));
        }
        return smallest;
    }
    // Compute, indirect and rectangle draws have no index count in this record, so asking here is
    // a usage error that yields 0.
    if (hasComputeGrid() || hasIndirectBuffer() || hasRect()) {
        alwaysAssert(false, "Args::numIndices called when in a mode that doesn't use indices.");
        return 0;
    }
    if (m_indexStream.size() > 0) {
        return m_indexStream.size();
    }
    if (m_streamArgs.empty()) {
        return m_numIndices;
    }
    // Starting at INT_MAX lets the first stream set the minimum. The list cannot be empty here
    // because of the check above.
    int smallest = INT_MAX;
    for (const auto& entry : m_streamArgs) {
        smallest = std::min(smallest, entry.value.size());
    }
    return smallest;
}

// Draws the CPU attributes through the fixed-function client arrays. Only gl_Vertex, gl_Normal and
// gl_TexCoord are read, and any other named CPU attribute is ignored here.
void Args::renderImmediate() const {
    const CPUVertexAttribute* vertices = m_cpuAttributes.getPointer("gl_Vertex");
    alwaysAssert(vertices != nullptr, "Cannot use immediate mode with gl_Vertex bound.");
    if (vertices == nullptr) {
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(vertices->numComponents, GL_FLOAT, 0, vertices->pointer);

    const CPUVertexAttribute* normals = m_cpuAttributes.getPointer("gl_Normal");
    if (normals != nullptr) {
        // glNormalPointer takes no component count, so normals are fixed at three floats.
        alwaysAssert(normals->numComponents == 3, "Normals must have 3 components in immediate mode.");
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals->pointer);
    }
    const CPUVertexAttribute* texCoords = m_cpuAttributes.getPointer("gl_TexCoord");
    if (texCoords != nullptr) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(texCoords->numComponents, GL_FLOAT, 0, texCoords->pointer);
    }

    const GLenum primitive = GLenum(m_primitiveType);
    // With an index array, numIndices returns m_cpuIndexCount. Without one it returns the shortest
    // attribute, so glDrawArrays draws no more vertices than the shortest array holds.
    if (m_cpuIndexCount <= 0) {
        glDrawArrays(primitive, 0, numIndices());
    } else {
        glDrawElements(primitive, numIndices(), GL_UNSIGNED_INT, m_cpuIndexArray);
    }

    // Only the client states enabled above are switched off again, which leaves other array state
    // as the caller had it.
    glDisableClientState(GL_VERTEX_ARRAY);
    if (normals != nullptr) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (texCoords != nullptr) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

} // namespace Tarrow
