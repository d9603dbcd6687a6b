trellin_test(test_xml_text SOURCES sonos/test_xml_text.cpp LIBS trellin_sonos)
trellin_test(test_discovery_parse SOURCES sonos/test_discovery_parse.cpp LIBS trellin_sonos)
trellin_test(test_topology SOURCES sonos/test_topology.cpp LIBS trellin_sonos)
trellin_test(test_favorites SOURCES sonos/test_favorites.cpp LIBS trellin_sonos)
