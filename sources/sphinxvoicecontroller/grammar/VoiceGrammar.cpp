#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

#include <stdexcept>

namespace VoiceCmd::Grammar
{
const std::vector<Keyword>& Keywords()
{
    static const std::vector<Keyword> keywords = {
        {1, R"((?: |^)(toggle|off|on|show|hide|enable|disable|use)(?: |$|\.))"},
        {2, R"((?: |^)(toggle|off|on|enable|disable|use)(?: |$))"},
        {3, R"((?: |^)(up|down|increase|decrease)(?: |$|\.))"},
        {4, R"(channel ([1-4]|one)(?: |$|\.))"},
        {5, R"((?<!channel) ([0-9]+\.?[0-9]*)(?: |$|\.))"},
        {6, R"((?<!channel) ([0-9]+\.?[0-9]*)(?:%| percent)(?: |$|\.))"},
        {7, R"((?: |^)(lower|upper|(?:min|max)(?:imum)?)(?: |$|\.))"},
        {8, R"((?: |^)(global|channel [1-4])(?: |$|\.))"},
        {9,
         R"((?: |^)(absorption|max(?:imum)? projection|surface|average|(?:gradient|value|depth) map)(?: |$|\.))"},
        {10, R"((?: |^)(threshold|window)(?: |$|\.))"},
        {11, R"((?: |^)(brightness|contrast|performance|opacity)(?: |$|\.))"},
        {12,
         R"((?: |^)(masked voxels|unmasked voxels|mask colors|threshold masks|thresholded masks)(?: |$|\.))"},
        {13,
         R"((?: |^)(connected component trac(?:ing|es?) colors?|((trace|swc) (cuts?|cutting)))(?: |$|\.))"},
        {14,
         R"((?: |^)(subtitles?|labels?|bounding box|citations?|shiny surfaces?|water ?tight roi|render(?:ing)? inside (?:of )(?:surfaces?|mesh(?:es)?)|segmentation outside of cuts?|connected component molecule colors?|molecule interaction|shading on textured surfaces?|distance fade|distant data|(?:tools?|menus?).*in captures?|demo mode)(?: |$|\.))"},
    };
    return keywords;
}

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {0,
         R"(\b(?:(subtitles?|labels?|bounding box|citations?|shiny surfaces?|water ?tight roi|render(?:ing)? inside (?:of )(?:surfaces?|mesh(?:es)?)|segmentation outside of cuts?|connected component molecule colors?|molecule interaction|shading on textured surfaces?|distance fade|distant data|(tools?|menus?).*in captures?|demo mode))\b)",
         {1, 14}},
        {1,
         R"(\b(?:masked voxels|unmasked voxels|mask colors|threshold masks|thresholded masks)\b)",
         {1, 12}},
        {2, R"(\b(?:masks?|mask data|mask layer)\b)", {1}},
        {3, R"(\b(?:auto(?:matic)?(?:-| )?(window|threshold))\b)", {10}},
        {4, R"(\b(?:set.*(brightness|contrast|performance|opacity))\b)", {8, 11, 5}},
        {5, R"(\b(?:set.*(threshold|window))\b)", {8, 7, 10, 5}},
        {6, R"(\b(?:brightness|contrast|performance|opacity)\b)", {3, 11, 8, 6}},
        {7, R"(\b(?:threshold|window)\b)", {3, 8, 7, 10, 6}},
        {8, R"(\b(?:channel)\b)", {1, 4}},
        {9, R"(\b(?:key ?frames?)\b)", {1}},
        {10, R"(\b(?:counting points?)\b)", {1}},
        {11,
         R"(\b(?:connected component trac(?:ing|es?) colors?|(trace|swc) (cuts?|cutting))\b)",
         {1, 13}},
        {12, R"(\b(?:traces?|swcs?)\b)", {1}},
        {13, R"(\b(?:(mesh|surface) (cuts?|cutting))\b)", {1}},
        {14, R"(\b(?:mesh|meshes|surfaces)\b)", {1}},
        {15, R"(\b(?:tracks?|tracking points?)\b)", {1}},
        {17, R"(\b(?:(reset|remove|delete) (?:the )?(cuts?|cut ?planes?))\b)", {}},
        {18, R"(\b(?:(?:exit|close) (?:the )?project)\b)", {}},
        {19,
         R"(\b(?:absorption|max(?:imum)? projection|surface|average|(?:gradient|value|depth) map)\b)",
         {2, 9}},
        {20, R"(\b(?:(reset) (?:the )?(room))\b)", {}},
        {21, R"(\b(?:room)\b)", {1}},
        {22, R"(\b(?:interpolate voxels?|voxel interpolation)\b)", {1}},
        {23, R"(\b(?:3d scale ?bar)\b)", {1}},
        {24, R"(\b(?:show .*commands?|show all|what can i say)\b)", {}},
        {25, R"(\b(?:confetti|celebrate)\b)", {}},
        {26, R"(\b(?:podium)\b)", {1}},
        {27, R"(\b(?:color blind)\b)", {1}},
    };
    return commands;
}

const Command& CommandById(int32_t id)
{
    for (const Command& command : Commands())
        if (command.id == id)
            return command;
    throw std::out_of_range("no voice command " + std::to_string(id));
}
} // namespace VoiceCmd::Grammar
