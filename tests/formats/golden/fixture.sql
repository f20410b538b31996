INSERT INTO People____Co___1_ VALUES ('Name', 'City, Country', 'Note');
INSERT INTO People____Co___1_ VALUES ('Ann "Q" O''Neil', 'Oslo', 'line one
line two');
INSERT INTO People____Co___1_ VALUES ('Björn', 'Zürich, CH', '');
INSERT INTO People____Co___1_ VALUES ('日本語', 'a<b&c>', 'tab	here {x} \ y');
INSERT INTO People____Co___1_ VALUES ('Emoji 😀', '', 'last');

INSERT INTO Sales_Q1_2024 VALUES ('Key', 'Value');
INSERT INTO Sales_Q1_2024 VALUES ('k1', 'v1');
INSERT INTO Sales_Q1_2024 VALUES ('k1', 'v1');

