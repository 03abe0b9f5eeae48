// sources/qeframework/qescene: the camera, meshes, render proxies, scene trees and model
// files, the render queue with its sky, the FXAA pass and the mesh collider. The host
// loads models, moves, hides and recolours nodes, queues and draws them, and asks the
// collider ray, box and sphere questions.

%{
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/FxaaFilter.h"
#include "qeframework/qescene/GpuBuffers.h"
#include "qeframework/qescene/IMaterialFactory.h"
#include "qeframework/qescene/IMesh.h"
#include "qeframework/qescene/Mesh.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qescene/collision/MeshCollider.h"
%}

%include <typemaps.i>
%include "qeframework/qescene/Camera.h"

// The collider: positions (three floats per vertex) and indices (three per triangle)
// are taken over by Build; distances and counts come back as results of the queries.
%apply float& OUTPUT { float& closestDistance };
%apply int32_t& OUTPUT { int32_t& crossings };
%ignore MeshCollider::GetPositions;
%ignore MeshCollider::GetIndices;
%include "qeframework/qescene/collision/MeshCollider.h"

// Meshes as the proxies share them; their CPU arrays and instance pointers stay inside.
%shared_ptr(IMesh)
%shared_ptr(Mesh)
%shared_ptr(ScreenQuad)
%ignore IMesh::SetInstanceMatrices;
%ignore IMesh::SetInstanceColors;
%ignore Mesh::SetInstanceMatrices;
%ignore Mesh::SetInstanceColors;
%ignore Mesh::m_collider;
%ignore Mesh::m_rawIntIndices;
%ignore Mesh::m_rawShortIndices;
%ignore Mesh::m_rawVertices;
%ignore Mesh::m_instanceMatrices;
%ignore Mesh::m_instanceColors;
%ignore ScreenQuad::SetInstanceMatrices;
%ignore ScreenQuad::SetInstanceColors;
%ignore ScreenQuad::GetIndices;
%ignore ScreenQuad::GetVertices;
// The loader's own: raw mapped pointers and the memory the GL draws from in place.
%ignore GpuBuffers::m_mappedVertices;
%ignore GpuBuffers::m_mappedIndices;
%ignore GpuBuffers::m_inPlaceMemory;
%ignore GpuBuffers::UploadInPlace;
%include "qeframework/qescene/GpuBuffers.h"
%include "qeframework/qescene/IMesh.h"
%include "qeframework/qescene/Mesh.h"
%include "qeframework/qescene/ScreenQuad.h"

%ignore RenderProxy::m_worldMatrix;
%ignore RenderProxy::m_colors;
%include "qeframework/qescene/RenderProxy.h"
%template(RenderProxyVector) std::vector<RenderProxy>;

// Children are owned by their parent: reach them with GetChild and FindByName.
%ignore SceneNode::m_children;
%ignore SceneNode::m_worldMatrices;
%ignore SceneNode::m_localMatrices;
%extend SceneNode {
    glm::mat4 GetLocalMatrix() const
    {
        return $self->m_localMatrices.empty() ? glm::mat4(1.0f) : $self->m_localMatrices.front();
    }
    void SetLocalMatrix(const glm::mat4& matrix)
    {
        if ($self->m_localMatrices.empty())
            $self->m_localMatrices.push_back(matrix);
        else
            $self->m_localMatrices.front() = matrix;
        $self->MarkTransformDirty();
    }
}
%include "qeframework/qescene/SceneNode.h"

// Materials of models are made by the application's factory; the descriptions and
// tables are the loader's own.
%ignore ModelMaterialDescription;
%ignore MaterialChannel;
%ignore Qe::IMaterialFactory::CreateMaterial;
%include "qeframework/qescene/IMaterialFactory.h"
%newobject ModelLoader::Load;
%ignore ModelLoader::LoadFromMemory;
%ignore ModelLoader::m_geometries;
%ignore ModelLoader::m_materialDescriptions;
%ignore ModelLoader::m_strings;
%ignore ModelLoader::m_materialKeys;
%ignore ModelLoader::m_materialFactory;
%ignore SubMesh;
%ignore ParseColladaFloat;
%include "qeframework/qescene/ModelLoader.h"

%ignore RenderQueue::GetProxies;
%include "qeframework/qescene/RenderQueue.h"

%ignore FxaaFilter::Pass;
%ignore FxaaFilter::m_passes;
%ignore FxaaFilter::m_enabled;
%ignore FxaaFilter::m_quad;
%include "qeframework/qescene/FxaaFilter.h"
