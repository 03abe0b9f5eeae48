#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ToolchainHost;

// One step of the tutorial: its text, the event that ends it, its duration in milliseconds
// (0: it never ends by itself) and the names of the buttons or behaviours it singles out.
struct TutorialStep
{
    std::string m_name;
    std::string m_text;
    std::string m_endEvent;
    int32_t m_durationMs = 0;
    std::map<std::string, bool> m_marks;
};

// The process-wide sequence of tutorial steps. While a run is in progress the current step
// shows its text in front of the user, tells the tools which buttons to single out and ends
// after its duration or on its end event; after the last step the run ends. Main thread.
//
//   Tutorial& tutorial = Tutorial::Instance();
//   tutorial.Init(host);   // reads "Tutorial.xml"
//   tutorial.Start();      // from the first step
//   tutorial.Update(dt);   // every frame
class VE_API Tutorial
{
public:
    static constexpr const char* kFileName = "Tutorial.xml";

    static Tutorial& Instance();

    // Keeps the services the step's label is drawn with, then loads the steps.
    void Init(ToolchainHost* host);
    // Reads "Tutorial.xml" from the resources; a missing file keeps the steps as they are.
    void Load();
    // The steps of a document's text (a broken document gives whatever the parser kept).
    void LoadFromText(const std::string& text);
    // Begins a run at the first step.
    void Start();

    bool IsRunning() const { return m_running; }
    bool IsButtonHighlighted(const std::string& name) const;
    // Ends the current step when the name is its end event.
    void OnEvent(const std::string& name);
    void Update(float seconds);

    const std::vector<TutorialStep>& GetSteps() const { return m_steps; }
    int32_t GetCurrentStep() const { return m_currentStep; }
    int32_t GetElapsedMs() const { return m_elapsedMs; }

private:
    void ShowText(const std::string& text);
    bool HasCurrentStep() const;

    std::vector<TutorialStep> m_steps;
    int32_t m_currentStep = 0;
    bool m_running = false;
    ToolchainHost* m_host = nullptr;
    int32_t m_elapsedMs = 0;
};
