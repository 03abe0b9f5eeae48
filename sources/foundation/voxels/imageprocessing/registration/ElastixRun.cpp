#include "foundation/voxels/imageprocessing/registration/detail/ElastixRun.h"

#include "platform/ChildProcess.h"

#include <fstream>
#include <sstream>

namespace RegistrationDetail
{
namespace
{
// What the three maps share: multi-resolution smoothing pyramids, an adaptive
// stochastic gradient descent over random samples, cubic B-spline resampling.
constexpr const char* kCommonParameters = R"((FixedInternalImagePixelType "float")
(MovingInternalImagePixelType "float")
(FixedImageDimension 3)
(MovingImageDimension 3)
(FixedImagePyramid "FixedSmoothingImagePyramid")
(MovingImagePyramid "MovingSmoothingImagePyramid")
(Interpolator "LinearInterpolator")
(Optimizer "AdaptiveStochasticGradientDescent")
(Resampler "DefaultResampler")
(ResampleInterpolator "FinalBSplineInterpolator")
(FinalBSplineInterpolationOrder 3)
(NumberOfResolutions 4)
(WriteIterationInfo "false")
(ImageSampler "RandomCoordinate")
(NumberOfSpatialSamples 2048)
(CheckNumberOfSamples "true")
(MaximumNumberOfSamplingAttempts 8)
(NewSamplesEveryIteration "true")
(NumberOfSamplesForExactGradient 4096)
(DefaultPixelValue 0)
(AutomaticParameterEstimation "true")
(MaximumNumberOfIterations 256)
(ResultImageFormat "mha")
(ResultImagePixelType "float")
)";

constexpr const char* kTranslation = R"((Registration "MultiResolutionRegistration")
(Transform "TranslationTransform")
(Metric "AdvancedMattesMutualInformation")
(AutomaticTransformInitialization "true")
(WriteResultImage "false")
)";

constexpr const char* kAffine = R"((Registration "MultiResolutionRegistration")
(Transform "AffineTransform")
(Metric "AdvancedMattesMutualInformation")
(AutomaticScalesEstimation "true")
(WriteResultImage "false")
)";

// The control-point grid refines by 1.41 per resolution down to 10 physical units.
constexpr const char* kBSpline = R"((Registration "MultiMetricMultiResolutionRegistration")
(Transform "BSplineTransform")
(Metric "AdvancedMattesMutualInformation" "TransformBendingEnergyPenalty")
(Metric0Weight 1.0)
(Metric1Weight 1.0)
(GridSpacingSchedule 2.803221 1.988100 1.410000 1.000000)
(FinalGridSpacingInPhysicalUnits 10.000000)
(WriteResultImage "true")
)";

constexpr const char* kResultName = "result.2.mha";

// The program's own error lines from its log (it writes them between "ERROR" and
// the end), else the log's last lines.
std::string ErrorLines(const std::filesystem::path& log)
{
    std::ifstream in(log);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty())
        {
            lines.push_back(line);
        }
    }
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].find("ERROR") != std::string::npos ||
            lines[i].find("Exception") != std::string::npos)
        {
            start = i;
            break;
        }
    }
    if (start == lines.size())
    {
        start = lines.size() > 4 ? lines.size() - 4 : 0;
    }
    std::string text;
    for (size_t i = start; i < lines.size() && i < start + 12; ++i)
    {
        text += (text.empty() ? "" : " | ") + lines[i];
    }
    return text;
}
} // namespace

std::vector<std::string> DefaultParameterMaps()
{
    return {std::string(kCommonParameters) + kTranslation, std::string(kCommonParameters) + kAffine,
            std::string(kCommonParameters) + kBSpline};
}

Ve::Result<std::filesystem::path> RunElastix(const std::filesystem::path& fixed,
                                             const std::filesystem::path& moving,
                                             const std::filesystem::path& folder,
                                             const std::atomic<bool>* stop)
{
    using Result = Ve::Result<std::filesystem::path>;
    std::vector<std::string> arguments = {"-f",   fixed.string(), "-m", moving.string(),
                                          "-out", folder.string()};
    const std::vector<std::string> maps = DefaultParameterMaps();
    for (size_t i = 0; i < maps.size(); ++i)
    {
        const std::filesystem::path file = folder / ("parameters." + std::to_string(i) + ".txt");
        std::ofstream out(file, std::ios::binary);
        out << maps[i];
        if (!out.flush())
        {
            return Result::Error("cannot write the parameter file " + file.string());
        }
        arguments.push_back("-p");
        arguments.push_back(file.string());
    }

    Platform::ProgramRun run;
    run.workingFolder = folder;
    run.outputFile = folder / "output.txt";
    run.stop = stop;
    const Platform::ProgramEnd end = Platform::RunProgram("elastix", arguments, run);
    if (end.outcome == Platform::ProgramOutcome::NotStarted)
    {
        return Result::Error("the registration program elastix cannot run: " + end.message);
    }
    const std::filesystem::path result = folder / kResultName;
    std::error_code error;
    if (!end.Succeeded() || !std::filesystem::is_regular_file(result, error))
    {
        std::string reason = ErrorLines(folder / "elastix.log");
        if (reason.empty())
        {
            reason = ErrorLines(run.outputFile);
        }
        return Result::Error("the registration failed (" + end.message +
                             (end.Succeeded() ? ", no result image" : "") + ")" +
                             (reason.empty() ? "" : ": " + reason));
    }
    return result;
}
} // namespace RegistrationDetail
