// The studio from the C# host: confetti's celebration ring, the studio camera's transform
// (finite straight above its focus) and a podium's modes, each made without the engine's
// services, as a host that only keeps values would.
using System;

static class StudioShowHost
{
    public static void Check(Action<bool, string> check)
    {
        var confetti = new ConfettiManager(null);
        confetti.Celebrate();
        check(confetti.GetBurstCount() == 48, "a celebration throws 48 bursts");
        check(Math.Abs(confetti.GetBurstOrigin(0).x + 2.0f) < 1e-5f &&
                  confetti.GetBurstDirection(0).z == 1.0f,
              "the ring starts at its corner, throwing upwards");

        var drone = new DroneCamera(null);
        drone.SetFocusPoint(new vec3(0.0f, 0.0f, 1.5f));
        drone.SetDronePosition(new vec3(1.0f, 0.0f, 1.5f));
        drone.GetTransform();
        drone.SetDronePosition(new vec3(0.0f, 0.0f, 3.0f));
        mat4 t = drone.GetTransform();
        bool finite = true;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                finite &= !float.IsNaN(t.Get(c, r)) && !float.IsInfinity(t.Get(c, r));
        check(finite, "straight above its focus the drone's transform stays finite");

        var podium = new Podium(null);
        check(!podium.GetIsEnabled() && podium.GetMode() == (int)Podium.Mode.Recorder,
              "a new podium is hidden in Recorder mode");
        podium.SetMode((int)Podium.Mode.Viewer);
        check(podium.GetMode() == 0 && podium.GetButtonIds().Count == 20, "twenty buttons, Viewer mode");
    }
}
