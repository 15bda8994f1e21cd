-- After requests_fixture.sql: the same world served by an enterprise server.
UPDATE PM_PRODUCT_INFO SET VALUE = 'Enterprise Server' WHERE PROPERTY = 'ProductType';
