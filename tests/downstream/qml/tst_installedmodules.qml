import QtQuick
import QtTest
import org.zanthe.velmora
import org.zanthe.velmora.ui

// The installed QML modules load by URI from the install prefix's import path.
Item {
    id: scene
    width: 100
    height: 100

    Manager {
        id: manager
    }
    VehicleSectionItem {
        id: coach
        section: coachValue
        property vehicleSection coachValue
    }

    TestCase {
        name: "InstalledModules"
        when: windowShown

        function test_core() {
            verify(manager.backendsEnabledByDefault);
            compare(LineMode.iconName(Line.Unknown), "question");
            compare(Disruption.NoService, 1024);
        }

        function test_ui() {
            compare(coach.source, ":/org.zanthe.velmora/ui/assets/passengercar.svg");
            waitForRendering(coach);
            compare(coach.implicitWidth, 48);
        }
    }
}
