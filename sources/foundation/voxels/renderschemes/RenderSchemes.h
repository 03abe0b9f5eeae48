#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetexture/Texture.h"

#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RenderSchemesServices;
namespace Json
{
class Value;
}
namespace ProjectIO
{
class Project;
}
namespace Qe
{
class FBO;
}

// The rendering settings of one volume project: its copy of the renders of the scheme
// file (shader variants, sliders, options), the current render, the current palette or
// the project's transfer function. The process-wide catalogue is read once from
// "shaders/RenderSchemes.xml" (OpenSchemeFile); every RenderSchemes starts as a copy of
// it. GL work (variants, palettes) runs on the thread that owns the context.
class VE_API RenderSchemes
{
public:
    // One volume-rendering method: a pair of shader files, sliders that feed uniforms,
    // options whose combinations select precompiled fragment-shader variants, and rules
    // that forbid or force option combinations. Sliders hold stored values: the natural
    // logarithm of the value the shader receives (the native value) when logScale.
    class VE_API Render
    {
    public:
        struct Option
        {
            std::string name; // key of EnableOption and of the rules
            std::string text;
            std::string icon;
            std::string defines; // file-name suffix of the variants that enable it
            std::string hideif;
            std::string addDivider;
        };
        struct Rule
        {
            std::string condition;
            std::vector<std::string> activated;   // must be enabled with the condition
            std::vector<std::string> deactivated; // must not be enabled with it
        };
        struct Variant
        {
            std::map<std::string, Option> options; // the enabled options by name
            std::shared_ptr<Qe::Shader> shader;    // shared by every copy of the render
        };

        struct FloatSlider
        {
            std::string name;
            std::string uniform;
            float value = 0.0f;
            float min = 0.0f;
            float max = 0.0f;
            bool logScale = false;
            bool isDouble = false;
            bool unit = false;
            bool multiChannel = false;
            bool isActive = false;
            float GetNativeValue() const;
            // Stores the native value (a log-scale unit slider: a fraction of its range);
            // false, the value kept, when a component lies outside the range.
            bool SetNativeValue(float native);
        };
        struct Vec2Slider
        {
            std::string name;
            std::string uniform;
            glm::vec2 value{0.0f};
            glm::vec2 min{0.0f};
            glm::vec2 max{0.0f};
            bool logScale = false;
            bool isDouble = false;
            bool unit = false;
            bool multiChannel = false;
            bool isActive = false;
            glm::vec2 GetNativeValue() const;
            // Stores the native value (a log-scale unit slider: a fraction of its range);
            // false, the value kept, when a component lies outside the range.
            bool SetNativeValue(const glm::vec2& native);
        };
        struct Vec3Slider
        {
            std::string name;
            std::string uniform;
            glm::vec3 value{0.0f};
            glm::vec3 min{0.0f};
            glm::vec3 max{0.0f};
            bool logScale = false;
            bool isDouble = false;
            bool unit = false;
            bool multiChannel = false;
            bool isActive = false;
            glm::vec3 GetNativeValue() const;
            // Stores the native value (a log-scale unit slider: a fraction of its range);
            // false, the value kept, when a component lies outside the range.
            bool SetNativeValue(const glm::vec3& native);
        };
        struct Vec4Slider
        {
            std::string name;
            std::string uniform;
            glm::vec4 value{0.0f};
            glm::vec4 min{0.0f};
            glm::vec4 max{0.0f};
            bool logScale = false;
            bool isDouble = false;
            bool unit = false;
            bool multiChannel = false;
            bool isActive = false;
            glm::vec4 GetNativeValue() const;
            // Stores the native value (a log-scale unit slider: a fraction of its range);
            // false, the value kept, when a component lies outside the range.
            bool SetNativeValue(const glm::vec4& native);
        };

        // Builds the program of one variant from the vertex and fragment file paths
        // (resource paths under "shaders/DVR/"); the render's name labels it.
        using ProgramLoader = std::function<std::shared_ptr<Qe::Shader>(
            const std::string& name, const std::string& vertexPath,
            const std::string& fragmentPath)>;

        // Everything empty, the saved per-channel vectors zero.
        Render();
        // No variants, options, rules or sliders; saved low thresholds -4.
        Render(const std::string& name, const std::string& fshader, const std::string& vshader,
               const std::string& defaultDefines);

        const std::string& GetName() const { return m_name; }
        const std::string& GetFragmentShader() const { return m_fragmentShader; }
        const std::string& GetVertexShader() const { return m_vertexShader; }
        const std::string& GetDefaultDefines() const { return m_defaultDefines; }
        const std::vector<Option>& GetOptions() const { return m_options; }
        const std::map<std::string, Rule>& GetRules() const { return m_rules; }

        // First slider of that name in list order; null when none.
        FloatSlider* FindFloatSlider(const std::string& name);
        Vec2Slider* FindVec2Slider(const std::string& name);
        Vec3Slider* FindVec3Slider(const std::string& name);
        Vec4Slider* FindVec4Slider(const std::string& name);
        std::vector<FloatSlider>* GetFloatVect() { return &m_floatSliders; }
        std::vector<Vec2Slider>* GetVect2() { return &m_vec2Sliders; }
        std::vector<Vec3Slider>* GetVect3() { return &m_vec3Sliders; }
        std::vector<Vec4Slider>* GetVect4() { return &m_vec4Sliders; }

        // Makes the active variant's program current and uploads every slider's native
        // value to the uniform of its name (uniforms the program lacks are skipped).
        void Apply();
        // The active variant's program; null before any variant exists.
        Qe::Shader* GetShader();
        // Marks the sliders whose uniforms the active program uses.
        void ActivateVariant();
        void ResetParametersStatus();
        void SetParametersStatusIfName(const char* uniform, Qe::Shader::QE_TYPE type);

        bool IsOptionEnabled(const std::string& name) const;
        // Selects the variant with the option switched; with applyRules, options the
        // rule of name forbids are switched off first.
        void EnableOption(const std::string& name, bool enable, bool applyRules);
        int GetActiveVariant() const { return m_activeVariant; }
        // An index without a variant is refused with a warning.
        void SetActiveVariant(int index);
        int GetVariantCount() const { return static_cast<int>(m_variants.size()); }
        // The variants in building order (option k of the list is bit k of the index).
        const std::vector<Variant>& GetVariants() const { return m_variants; }
        // Rebuilds every variant from the files, own options first, then extraOptions.
        void Reload(const std::vector<Option>& extraOptions);
        // Rebuilds the variants with the given program loader (tools and tests build them
        // without files or without GL).
        void BuildVariants(const std::vector<Option>& extraOptions, const ProgramLoader& loader);
        // Replaces options and rules; the variants stay as they are.
        void SetOptionsAndRules(const std::vector<Option>& options,
                                const std::map<std::string, Rule>& rules);

        // Channel switches of multi-channel volumes (channels 0 to 3).
        bool IsChannelEnabled(int channel);
        void SaveSliderValue(int channel);
        // Also publishes the render to peers and requests histogram and colocalisation
        // through core (nothing of that without a core).
        void ToggleIntensityByChannel(int channel, bool on, RenderSchemesServices* core);
        void ToggleThresholdByChannel(int channel, bool on);
        // Lowest and highest normalised intensity that shows, from native values.
        glm::vec2 GetNativeThreshold(int channel, bool rgba);
        // (lower per channel, upper per channel), clamped to [0, 1].
        std::pair<glm::vec4, glm::vec4> GetNativeThresholds(int channelCount);

        glm::vec4 GetSliderValues() const { return m_savedBrightness; }
        void SetSliderValue(int index, float value);

        // {uniform: "stored value as text"} for every slider.
        VE_INTERNAL Json::Value Serialize() const;
        // Applies a document of Serialize to the sliders whose uniforms it names.
        VE_INTERNAL void Deserialize(Json::Value document);
        // The two above as the hosts have them, in JSON text (see RenderSchemes').
        std::string SerializeText() const;
        void DeserializeText(const std::string& text);
        // uniform -> stored value printed with "%.5f" per component.
        std::map<std::string, std::string> ToMap() const;

    private:
        friend class RenderSchemes;
        struct ChannelBrightness;
        ChannelBrightness BrightnessOfChannel(int channel);
        int FindVariant(const std::map<std::string, Option>& enabled) const;
        std::map<std::string, std::string> SliderTexts(const char* format) const;

        std::vector<Variant> m_variants;
        int32_t m_activeVariant = 0;
        std::string m_name;
        std::string m_defaultDefines;
        std::vector<Option> m_options;
        std::map<std::string, Rule> m_rules;
        std::string m_fragmentShader;
        std::string m_vertexShader;
        std::vector<FloatSlider> m_floatSliders;
        std::vector<Vec2Slider> m_vec2Sliders;
        std::vector<Vec3Slider> m_vec3Sliders;
        std::vector<Vec4Slider> m_vec4Sliders;
        glm::vec4 m_savedBrightness{0.0f};
        glm::vec4 m_savedThresholdHigh{0.0f};
        glm::vec4 m_savedThresholdLow{0.0f};
    };

    // The palette id that stands for the project's transfer function.
    static const char* const k_transferFunctionPaletteID;

    // Reads the scheme file into the catalogue (replacing its renders), compiles every
    // variant and loads the built-in and the user's palettes.
    static void OpenSchemeFile(const char* path);
    // Releases the catalogue's palette textures (while the GL context still exists).
    static void Free();
    static std::vector<Render>& GetRenders();
    static std::map<std::string, Qe::TexturePtr>& GetPalettes();
    static std::map<int, std::string>& GetOldPalettes();
    static std::map<std::string, Raster>& GetPaletteRaster();

    // A copy of the catalogue with render 0 current and no palette.
    RenderSchemes();
    ~RenderSchemes();
    RenderSchemes(const RenderSchemes& other);
    RenderSchemes& operator=(const RenderSchemes& other);

    int GetCurrentRenderID() const { return m_currentRenderID; }
    void SetCurrentRenderID(int index) { m_currentRenderID = index; }
    int GetRenderCount() const { return static_cast<int>(m_renders.size()); }
    // Null for an index without a render.
    Render* GetRender(int index);
    Render* GetCurrentRender();
    // The fourth render, the one that draws slices; null when there are fewer.
    Render* GetSliceRender();
    // plain: only select it; otherwise carry the current render's sliders and options
    // over to it. An index without a render is refused with a warning.
    void ActivateRender(int index, bool plain);
    void IncreaseCurrentRender();
    void DecreaseCurrentRender();
    void ApplyCurrentRender();

    // Palettes (ids are the SHA-256 of the pixels, or "transfer").
    std::string GetCurrentPaletteID() const { return m_currentPaletteID; }
    // Null when the current id names no palette.
    Qe::TexturePtr GetCurrentPalette() const;
    int GetCurrentPaletteIDint() const;
    bool HasPalette(const std::string& id) const;
    // By old palette number; unknown numbers change nothing.
    void SetCurrentPalette(int number);
    // By id, whatever it is; the current image follows the user palette of that id.
    void SetCurrentPalette(const std::string& id);
    void NextPalette();
    void PreviousePalette();
    // A palette shared from outside (RGB8 or RGBA8); it replaces the one added before.
    void AddPalette(const std::string& id, const Raster& raster);
    // Puts the current palette or the transfer function on texture unit 5.
    void ApplyCurrentPalette();
    Raster GetRaster() const { return m_currentPaletteRaster; }
    TransferFunction* GetTransferFunction() { return &m_transferFunction; }

    // {"ActiveRenderer", "Renders": {name: {"EnabledOptions", "Sliders"}}, "Palette"}.
    VE_INTERNAL Json::Value Serialize() const;
    // Applies such a document (or its JSON text as a string value); damaged parts are
    // reported and skipped, the rest applied.
    VE_INTERNAL void Deserialize(Json::Value document);
    // The two above as the hosts have them: the document as compact JSON text, and a text
    // applied (a text that is no JSON is handed on as a string value, which is reported).
    std::string SerializeText() const;
    void DeserializeText(const std::string& text);

    // The settings of a preset in the project's store (preset 0 and below: the
    // default keys; n: the key names carry n).
    void SaveShaderSettings(ProjectIO::Project& project, int preset = 0);
    void LoadShaderSettings(ProjectIO::Project& project, int preset = 0);

private:
    void ReadBackCurrentPalette();

    int32_t m_currentRenderID = 0;
    std::string m_currentPaletteID;
    Raster m_currentPaletteRaster;
    std::string m_addedPaletteID;
    std::vector<Render> m_renders;
    std::map<std::string, Qe::TexturePtr> m_palettes;
    std::map<std::string, Raster> m_paletteRasters;
    std::map<int, std::string> m_oldPalettes;
    TransferFunction m_transferFunction;
    // Receives the palettes of AddPalette; made then, shared by copies.
    std::shared_ptr<Qe::FBO> m_paletteFBO;
};
