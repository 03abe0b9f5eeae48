// The log-in, the version check and the usage record from the C# host, with the
// configuration store loaded and no service set: the usage record counts in memory, the
// version check reports no answer at once, and a renewal without a log-in sends nothing.
using System;
using System.IO;

static class OnlineHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        string previousHome = Environment.GetEnvironmentVariable("HOME");
        string home = Path.Combine(folder, "online-home");
        Directory.CreateDirectory(home);
        Environment.SetEnvironmentVariable("HOME", home);
        try
        {
            using (var reporter = new UsageReporter("local"))
            {
                reporter.LogEvent("opened");
                reporter.LogEvent("opened");
                reporter.UpdateLogTime("grab", 1.5f);
                reporter.Update(0.5f);
                UsageReporter.Session session = reporter.GetSession();
                check(session.buildNumber == -1 && session.events["opened"] == 2 &&
                          session.logTimes["grab"] == 1.5f && session.runTime == 0.5f,
                      "the usage record counts the host's events");
            }
            using (var checker = new VersionChecker("1234"))
            {
                check(!checker.IsLocalBuild() && checker.GetBuildNumber() == 1234 &&
                          checker.IsUpdateAvailable() == 1 && checker.GetUpdateInstallerName() == "",
                      "without a version service the check reports no answer");
            }
            using (var auth = new UserAuthenticator())
            {
                var fields = new UserAuthenticator.LoginFields();
                fields.email = "host@example.org";
                fields.rememberMe = true;
                check(!auth.IsLoggedIn() && auth.LogInWithToken() == 1 && fields.email == "host@example.org",
                      "a renewal without a log-in ends at once");
                UserAuthenticator.UserCredentials credentials = auth.GetCredentials();
                check(credentials.userToken == "" && credentials.ec2_ssm_creds.awsRoleID == "",
                      "the credentials reach the host as a record");
            }
        }
        finally
        {
            Environment.SetEnvironmentVariable("HOME", previousHome);
        }
    }
}
