#pragma once
#include "common/VeApi.h"

#include <memory>
#include <string>
#include <vector>

namespace RegistrationDetail
{
struct RegistrationState;
}

// Aligns up to four image series to the first one and writes all of them as
// unsigned 16-bit volumes (each stretched onto 0..65535). The host adds the series
// (each a list of slice files, DICOM for instance, or one volume file), then asks for
// the files; the job runs on the process-wide worker pool while the host polls:
//
//   ElastixRegistration registration;
//   registration.AddImageSeries(fixedSlices);    // image 0: the fixed image
//   registration.AddImageSeries(movingSlices);   // registered onto image 0
//   registration.WriteRegisteredFiles({"/out/fixed.tif", "/out/moving.tif"});
//   while (registration.GetProgress() < 1.0f) { ... }
//   if (registration.HasFailed()) { registration.GetFailureReason(); }
//
// Each moving series is registered by the registration program `elastix` (run as a
// helper process in a private temporary folder) with its default maps: translation,
// affine, then B-spline. The format of a written file follows its extension.
//
// The job keeps what it needs alive: the object may be destroyed while it runs (the
// job then still finishes its files). Images added are never changed.
class VE_API ElastixRegistration
{
public:
    ElastixRegistration();
    ~ElastixRegistration();
    ElastixRegistration(const ElastixRegistration&) = delete;
    ElastixRegistration& operator=(const ElastixRegistration&) = delete;

    // Reads the files as one series and appends it. False (the reason logged) when
    // four are held already; std::runtime_error with the reason when the files are
    // not one readable series (none, unreadable, slices differing in size or type).
    bool AddImageSeries(const std::vector<std::string>& fileNames);

    // 0.0 for a new object; during a job 0.1 once the fixed image is written, then
    // up by 0.9 / (n - 1) per registered image; 1.0 when the job has ended, also
    // when it failed.
    float GetProgress();

    // Queues the job that writes image i to targetPaths[i]: the fixed image for 0,
    // the registered moving images after it. False, with no job, when the count
    // differs from the number of images, a job is running, or a target cannot be
    // written (missing folder, a format without volumes, two targets alike).
    bool WriteRegisteredFiles(const std::vector<std::string>& targetPaths);

    // Whether the last job failed (the registration program missing or failing, a
    // file that could not be written, a single series with nothing to register to);
    // the reason, empty when none. The files written before the failure are whole.
    bool HasFailed();
    std::string GetFailureReason();

private:
    std::shared_ptr<RegistrationDetail::RegistrationState> m_state;
};
