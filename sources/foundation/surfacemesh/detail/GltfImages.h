#pragma once
#include <string>
#include <vector>

namespace tinygltf
{
class Model;
class TinyGLTF;
struct Image;
} // namespace tinygltf

namespace GltfImages
{
// An image that was left without pixels, and why.
struct Refusal
{
    int image = 0;
    std::string reason;
};

// Decodes the images of one glTF load in place of tinygltf's own decoder: PNG with libpng
// and JPEG with libjpeg, from memory, each to 8-bit RGBA. An image that cannot be decoded
// (another format, damaged or cut short, more than 16384 pixels a side or 2^26 pixels, not
// of the size its document names, or in a buffer view that passes the end of its buffer,
// which tinygltf hands over unchecked) keeps no pixels and its reason is kept, so that the
// mesh is read without that layer as with a material image file that cannot be read.
class Decoder
{
public:
    // Installs itself in the loader for loads into `model`; both outlive the load.
    Decoder(tinygltf::TinyGLTF& loader, const tinygltf::Model& model);

    const std::vector<Refusal>& Refused() const { return m_refused; }

private:
    static bool Decode(tinygltf::Image* image, int index, std::string* error, std::string* warning,
                       int width, int height, const unsigned char* bytes, int size, void* self);

    const tinygltf::Model& m_model;
    std::vector<Refusal> m_refused;
};
} // namespace GltfImages
